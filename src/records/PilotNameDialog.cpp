#include "records/PilotNameDialog.h"

#include <QShowEvent>

#include "base/Prompts.h"
#include "link/InstrumentLink.h"
#include "records/PilotPreferencesTransfer.h"
#include "ui/CommaFreeText.h"
#include "ui/DialogUnits.h"
#include "ui/GrowingLayout.h"
#include "ui_PilotNameDialog.h"

namespace vantor {

PilotNameDialog::PilotNameDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), ui_(std::make_unique<Ui::PilotNameDialog>()) {
    ui_->setupUi(this);
    applyDialogUnits(this);
    new GrowingLayout(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->nameEdit->setMaxLength(kNameTextLength);
    connect(ui_->nameEdit, &QLineEdit::textChanged, this, [this] { onNameChanged(); });
    connect(ui_->toVantorButton, &QPushButton::clicked, this, [this] { sendToVantor(); });
    connect(ui_->fromVantorButton, &QPushButton::clicked, this, [this] { fetchFromVantor(); });
}

PilotNameDialog::~PilotNameDialog() = default;

void PilotNameDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) showName();
    QDialog::showEvent(event);
}

void PilotNameDialog::showName() {
    // The record's padding is no part of the name: a box full of blanks
    // would take no more typing at its end.
    nameText_ = preferences_.name();
    nameText_.erase(nameText_.find_last_not_of(' ') + 1);
    // Showing the record is no edit of it.
    showing_ = true;
    ui_->nameEdit->setText(
        QString::fromLatin1(nameText_.data(), static_cast<qsizetype>(nameText_.size())));
    showing_ = false;
}

void PilotNameDialog::onNameChanged() {
    if (showing_) return;
    // The box has changed once more without the comma, and taken that.
    if (refuseCommas(ui_->nameEdit, prompts_, "The pilot name")) return;
    nameText_ = ui_->nameEdit->text().toLatin1().toStdString();
    // The record keeps the name padded with blanks, as it is sent and saved.
    std::string name = nameText_.substr(0, PilotPreferences::kNameLength);
    name.resize(PilotPreferences::kNameLength, ' ');
    preferences_.setName(name);
}

void PilotNameDialog::sendToVantor() {
    PilotPreferencesTransfer(prompts_, portName_).send(preferences_);
}

void PilotNameDialog::fetchFromVantor() {
    PilotPreferencesTransfer(prompts_, portName_).fetch(preferences_);
    showName();
}

}  // namespace vantor
