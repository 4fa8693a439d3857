#include "ui/QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/GuiQueue.h"

namespace vantor {

namespace {

// Workers' requests to the user-interface thread that it has not answered yet.
struct WorkerRequests {
    enum class State { Waiting, Running, Done, Declined };
    struct Request {
        State state = State::Waiting;
        // The box or file dialog that asks it while it is Running.
        QPointer<QDialog> shown;
    };
    std::mutex mutex;
    std::condition_variable changed;
    int declining = 0;  // WorkerRequestsDeclined alive
    std::vector<std::shared_ptr<Request>> waiting;
};

WorkerRequests& workerRequests() {
    static WorkerRequests r;
    return r;
}

// The worker's request that the user-interface thread is carrying out now
// (the innermost, where a box's own event loop carries out another); null
// while it carries out one of its own.
thread_local std::shared_ptr<WorkerRequests::Request> currentRequest;

// The dialog that asks the current request, for a decline to close.
void asking(QDialog* dialog) {
    if (!currentRequest) return;
    std::lock_guard lock(workerRequests().mutex);
    currentRequest->shown = dialog;
}

// Runs f on the user-interface thread and returns its result; `declined`
// when the user-interface thread waits for the workers instead.
// f owns what it needs (it captures copies): a request declined while its
// box is showing lets the worker go on, and the box's code then runs on
// without anything of the worker's.
template <typename F, typename R = decltype(std::declval<F&>()())>
R onGuiThread(F f, R declined) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        const auto outer = std::exchange(currentRequest, nullptr);
        R value = f();
        currentRequest = outer;
        return value;
    }
    WorkerRequests& all = workerRequests();
    auto request = std::make_shared<WorkerRequests::Request>();
    auto result = std::make_shared<R>(declined);
    {
        std::lock_guard lock(all.mutex);
        if (all.declining > 0) return declined;
        all.waiting.push_back(request);
    }
    auto job = std::make_shared<F>(std::move(f));
    GuiQueue::application().post([request, result, job] {
        WorkerRequests& r = workerRequests();
        {
            std::lock_guard lock(r.mutex);
            // A declined request's worker has gone on without an answer.
            if (request->state != WorkerRequests::State::Waiting) return;
            request->state = WorkerRequests::State::Running;
        }
        const auto outer = std::exchange(currentRequest, request);
        R value = (*job)();
        currentRequest = outer;
        std::lock_guard lock(r.mutex);
        request->shown = nullptr;
        // Declined while it was asked: the worker took the declined answer.
        if (request->state != WorkerRequests::State::Running) return;
        *result = std::move(value);
        request->state = WorkerRequests::State::Done;
        r.changed.notify_all();
    });
    std::unique_lock lock(all.mutex);
    all.changed.wait(lock, [&] {
        return request->state == WorkerRequests::State::Done ||
               request->state == WorkerRequests::State::Declined;
    });
    all.waiting.erase(std::remove(all.waiting.begin(), all.waiting.end(), request),
                      all.waiting.end());
    return request->state == WorkerRequests::State::Done ? std::move(*result) : declined;
}

// A file dialog for a worker's choice. The filter the pilot leaves chosen
// comes back with the answer and is stored by the worker: nothing of the
// worker's is written from the dialog, which may end after a decline let the
// worker go on.
template <typename Run, typename R = decltype(std::declval<Run&>()(std::declval<FileChoice&>()))>
R chooseOnGuiThread(const FileChoice& choice, Run run, R declined) {
    const int before = choice.chosenFilter ? *choice.chosenFilter : 0;
    auto [value, filter] = onGuiThread(
        [own = choice, run, before]() mutable {
            int chosen = before;
            if (own.chosenFilter) own.chosenFilter = &chosen;
            R answer = run(own);
            return std::pair<R, int>(std::move(answer), chosen);
        },
        std::pair<R, int>(std::move(declined), before));
    if (choice.chosenFilter) *choice.chosenFilter = filter;
    return std::move(value);
}

QWidget* ownerWidget(const void* owner) {
    return visibleOwner(const_cast<QWidget*>(static_cast<const QWidget*>(owner)));
}

// The answer a declined message gives: the button that does least.
Answer declinedAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel:
            break;
    }
    return Answer::Cancel;
}

// Qt's own file dialog off Windows: it behaves the same under every desktop
// and can be driven by input events in the end-to-end tests.
QFileDialog::Options dialogOptions() {
#ifdef Q_OS_WIN
    return {};
#else
    return QFileDialog::DontUseNativeDialog;
#endif
}

}  // namespace

WorkerRequestsDeclined::WorkerRequestsDeclined() {
    WorkerRequests& all = workerRequests();
    std::vector<QPointer<QDialog>> showing;
    {
        std::lock_guard lock(all.mutex);
        ++all.declining;
        // Also the questions a box is showing already: the thread that
        // would close the box is about to wait for their workers.
        for (const auto& request : all.waiting) {
            if (request->state == WorkerRequests::State::Waiting ||
                request->state == WorkerRequests::State::Running) {
                request->state = WorkerRequests::State::Declined;
                if (request->shown) showing.push_back(request->shown);
            }
        }
        all.changed.notify_all();
    }
    // Their boxes close as soon as their event loops run again; made on a
    // worker, this leaves them to the user-interface thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    for (const QPointer<QDialog>& dialog : showing) {
        if (dialog) dialog->reject();
    }
}

WorkerRequestsDeclined::~WorkerRequestsDeclined() {
    WorkerRequests& all = workerRequests();
    std::lock_guard lock(all.mutex);
    --all.declining;
}

QWidget* visibleOwner(QWidget* owner) {
    if (owner && owner->isVisible()) return owner;
    if (owner && owner->window()->isVisible()) return owner->window();
    // A hidden owner would put the box at the corner of the screen.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (w && w->isVisible()) return w;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isHidden() &&
            (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window)) {
            return w;
        }
    }
    return nullptr;
}

QString QtPrompts::startFolder(const std::string& folder) const {
    // The documents folder is only the default: once the pilot has used a
    // folder, dialogs start there.
    const bool isDefault =
        folder.empty() || QString::fromStdString(folder).contains(QStringLiteral("My Documents"),
                                                                  Qt::CaseInsensitive);
    if (isDefault && !lastFolder_.empty()) return QString::fromStdString(lastFolder_);
    return initialFolder(folder.empty() ? std::string("\\My Documents\\") : folder);
}

void QtPrompts::folderUsed(const QString& path, bool isFolder) {
    const QFileInfo info(path);
    const std::string folder =
        QDir::toNativeSeparators(isFolder ? info.absoluteFilePath() : info.absolutePath())
            .toStdString();
    if (folder == lastFolder_) return;
    lastFolder_ = folder;
    if (lastFolderChanged_) lastFolderChanged_(lastFolder_);
}

std::optional<std::string> QtPrompts::runFileDialog(const FileChoice& choice, bool save) {
    std::vector<std::string> chosen = runFileDialog(choice, save, false);
    if (chosen.empty()) return std::nullopt;
    return std::move(chosen.front());
}

std::vector<std::string> QtPrompts::runFileDialog(const FileChoice& choice, bool save,
                                                  bool several) {
    QFileDialog dialog(ownerWidget(choice.owner), QString::fromStdString(choice.title),
                       startFolder(choice.initialFolder));
    asking(&dialog);
    dialog.setOptions(dialogOptions());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Without a title of the program's own, the title Qt's dialog shows: the
    // Windows dialog would be handed an empty one (and Wine's shows none).
    if (choice.title.empty()) {
        dialog.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    }
    dialog.setFileMode(several                     ? QFileDialog::ExistingFiles
                       : save || !choice.mustExist ? QFileDialog::AnyFile
                                                   : QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(choice.filter);
    dialog.setNameFilters(filters);
    // A name typed without an extension takes that of the chosen filter's
    // one file type ("*.cup"), else the default.
    const auto suffixFor = [&choice](const QString& filter) {
        const auto open = filter.lastIndexOf(QLatin1Char('('));
        const QString patterns = filter.mid(open + 1).chopped(1);
        const QString extension = patterns.mid(2);
        if (patterns.startsWith(QStringLiteral("*.")) && !extension.isEmpty() &&
            !extension.contains(QLatin1Char(' ')) && !extension.contains(QLatin1Char('*')) &&
            !extension.contains(QLatin1Char('.'))) {
            return extension;
        }
        return QString::fromStdString(choice.defaultExtension);
    };
    if (choice.filterIndex > 0 && choice.filterIndex < filters.size()) {
        dialog.selectNameFilter(filters[choice.filterIndex]);
    }
    if (!choice.defaultExtension.empty()) {
        dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffixFor](const QString& filter) {
                             dialog.setDefaultSuffix(suffixFor(filter));
                         });
    }
    if (!choice.promptOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!choice.initialName.empty()) dialog.selectFile(QString::fromStdString(choice.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    folderUsed(dialog.selectedFiles().constFirst(), false);
    if (choice.chosenFilter) {
        *choice.chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    }
    std::vector<std::string> chosen;
    // Qt's dialogs give "/" on Windows too; the pilot reads paths as Windows writes them.
    for (const QString& file : dialog.selectedFiles()) {
        chosen.push_back(QDir::toNativeSeparators(file).toStdString());
    }
    return chosen;
}

QStringList qtNameFilters(const std::string& filter) {
    QStringList out;
    for (const FileFilter& f : parseFileFilter(filter)) {
        QString label = QString::fromStdString(f.description).trimmed();
        // Qt reads the patterns from the last parentheses; put ours there.
        if (label.endsWith(QLatin1Char(')'))) {
            const auto open = label.lastIndexOf(QLatin1Char('('));
            if (open > 0) label = label.left(open).trimmed();
        }
        QStringList patterns;
        for (const auto& p : f.patterns) patterns << QString::fromStdString(p);
        out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QString shownText(const std::string& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded =
        utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString initialFolder(const std::string& folder) {
    QString f = QString::fromStdString(folder);
    if (f.isEmpty()) return {};
    if (f.contains(QStringLiteral("My Documents"), Qt::CaseInsensitive)) {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return f;
}

Answer QtPrompts::message(const std::string& text, const std::string& caption, Buttons buttons,
                          Icon icon, const void* owner) {
    return showMessage(text, caption, buttons, icon, owner, std::nullopt);
}

Answer QtPrompts::ask(const std::string& text, const std::string& caption, Buttons buttons,
                      Icon icon, const void* owner, Answer preferred) {
    return showMessage(text, caption, buttons, icon, owner, preferred);
}

Answer QtPrompts::showMessage(const std::string& text, const std::string& caption, Buttons buttons,
                              Icon icon, const void* owner, std::optional<Answer> preferred) {
    return onGuiThread(
        [text, caption, buttons, icon, owner, preferred] {
            QMessageBox box(ownerWidget(owner));
            asking(&box);
            box.setWindowTitle(caption.empty() ? QApplication::applicationName()
                                               : shownText(caption));
            box.setText(shownText(text));
            switch (icon) {
                case Icon::Information:
                    box.setIcon(QMessageBox::Information);
                    break;
                case Icon::Warning:
                    box.setIcon(QMessageBox::Warning);
                    break;
                case Icon::Error:
                    box.setIcon(QMessageBox::Critical);
                    break;
                case Icon::Question:
                    box.setIcon(QMessageBox::Question);
                    break;
                case Icon::None:
                    break;
            }
            switch (buttons) {
                case Buttons::Ok:
                    box.setStandardButtons(QMessageBox::Ok);
                    break;
                case Buttons::OkCancel:
                    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                    break;
                case Buttons::YesNo:
                    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                    break;
                case Buttons::YesNoCancel:
                    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No |
                                           QMessageBox::Cancel);
                    break;
            }
            if (preferred) {
                const QMessageBox::StandardButton kButtons[] = {
                    QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No};
                if (QAbstractButton* b = box.button(kButtons[static_cast<int>(*preferred)])) {
                    box.setDefaultButton(static_cast<QPushButton*>(b));
                }
            }
            switch (box.exec()) {
                case QMessageBox::Yes:
                    return Answer::Yes;
                case QMessageBox::No:
                    return Answer::No;
                case QMessageBox::Cancel:
                    return Answer::Cancel;
                default:
                    return Answer::Ok;
            }
        },
        declinedAnswer(buttons));
}

std::optional<std::string> QtPrompts::chooseOpenFile(const FileChoice& choice) {
    return chooseOnGuiThread(
        choice, [this](const FileChoice& own) { return runFileDialog(own, false); },
        std::optional<std::string>());
}

std::vector<std::string> QtPrompts::chooseOpenFiles(const FileChoice& choice) {
    return chooseOnGuiThread(
        choice, [this](const FileChoice& own) { return runFileDialog(own, false, true); },
        std::vector<std::string>());
}

std::optional<std::string> QtPrompts::chooseSaveFile(const FileChoice& choice) {
    return chooseOnGuiThread(
        choice, [this](const FileChoice& own) { return runFileDialog(own, true); },
        std::optional<std::string>());
}

std::optional<std::string> QtPrompts::chooseFolder(const FileChoice& choice) {
    return onGuiThread(
        [this, choice]() -> std::optional<std::string> {
            const QString folder = QFileDialog::getExistingDirectory(
                ownerWidget(choice.owner), QString::fromStdString(choice.title),
                startFolder(choice.initialFolder), QFileDialog::ShowDirsOnly | dialogOptions());
            if (folder.isEmpty()) return std::nullopt;
            folderUsed(folder, true);
            return QDir::toNativeSeparators(folder).toStdString();
        },
        std::optional<std::string>());
}

namespace {

// Runs f at once on the user-interface thread, or queues it there from a
// worker, which does not wait for it.
void onGuiThreadLater(std::function<void()> f) {
    if (QThread::currentThread() == qApp->thread()) {
        f();
    } else {
        GuiQueue::application().post(std::move(f));
    }
}

}  // namespace

void QtPrompts::beep() {
    onGuiThreadLater([] { QApplication::beep(); });
}

void QtPrompts::setWaitCursor(bool on) {
    onGuiThreadLater([on] {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
}

}  // namespace vantor
