#include "logbook/LogbookPdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>

#include "base/SafeFileWriter.h"
#include "logbook/LogbookTableModel.h"
#include "ui/QtPrompts.h"

namespace vantor {

namespace {

void add(TotalsRow& sum, const TotalsRow& more) {
    sum.flights += more.flights;
    sum.launches += more.launches;
    sum.flightSeconds += more.flightSeconds;
}

// A paper logbook leaves the launch blank when it is not known.
QString launchWord(LaunchMethod m) {
    if (m == LaunchMethod::Unknown) return {};
    const std::string_view word = launchMethodName(m);
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

// A paper logbook's columns; widths in parts of the line.
enum Col { Date, Type, Reg, Pic, Second, Launch, From, Off, To, On, Time, Launches, Remarks };
struct PrintColumn {
    const char* title;
    int width;
    bool right;
};
constexpr std::array<PrintColumn, 13> kPrintColumns{{
    {"Date", 9, false},
    {"Glider type", 10, false},
    {"Registration", 10, false},
    {"Pilot in command", 13, false},
    {"Second pilot", 11, false},
    {"Launch", 9, false},
    {"From", 12, false},
    {"Takeoff", 7, true},
    {"To", 12, false},
    {"Landing", 7, true},
    {"Flight time", 8, true},
    {"Launches", 8, true},
    {"Remarks", 14, false},
}};

std::array<QString, 13> lineOf(const FlightEntry& e) {
    QString pic = shownText(e.pilot);
    QString second = shownText(e.secondPilot);
    // The logbook's owner flew as second pilot; their name is often not typed.
    if (e.asSecondPilot && second.trimmed().isEmpty()) second = QStringLiteral("self");
    QString remarks = shownText(e.comment);
    remarks.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return {QString::fromStdString(e.date),
            shownText(e.gliderType),
            shownText(e.registration),
            pic,
            second,
            launchWord(e.launch),
            shownText(e.takeoffPlace),
            utcTimeOfDay(e.takeoff),
            shownText(e.landingPlace),
            utcTimeOfDay(e.landing),
            e.takeoff && e.landing ? hoursMinutes(e.flightSeconds()) : QString(),
            QString::number(e.launches),
            remarks};
}

}  // namespace

std::vector<LogbookPage> logbookPages(const std::vector<FlightEntry>& flights, int linesPerPage) {
    const std::size_t lines = static_cast<std::size_t>(std::max(linesPerPage, 1));
    std::vector<LogbookPage> pages;
    TotalsRow toDate;
    std::size_t first = 0;
    do {
        LogbookPage page;
        page.first = first;
        page.count = std::min(lines, flights.size() - first);
        for (std::size_t i = first; i < first + page.count; ++i) {
            add(page.thisPage, {{}, 1, flights[i].launches, flights[i].flightSeconds()});
        }
        page.broughtForward = toDate;
        add(toDate, page.thisPage);
        page.toDate = toDate;
        pages.push_back(page);
        first += page.count;
    } while (first < flights.size());
    return pages;
}

void paintLogbookPage(QPainter& painter, const QRect& area, const std::vector<FlightEntry>& flights,
                      const LogbookPage& page, int pageNumber, int pageCount) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(7.5);
    QFont bold = font;
    bold.setBold(true);
    QFont title = font;
    title.setPointSizeF(12);
    title.setBold(true);

    const int width = area.width();
    int parts = 0;
    for (const auto& c : kPrintColumns) parts += c.width;
    std::array<int, 14> x{};
    for (std::size_t i = 0; i < kPrintColumns.size(); ++i) {
        x[i + 1] = x[i] + width * kPrintColumns[i].width / parts;
    }
    x.back() = width;
    // Title, heading, the lines, and three lines of totals.
    const int titleHeight = area.height() / 14;
    const int rowHeight = (area.height() - titleHeight) / (kLogbookLinesPerPage + 4);
    const int pad = rowHeight / 6;

    painter.save();
    painter.translate(area.topLeft());
    auto cell = [&](int row, std::size_t col, std::size_t lastCol, const QString& text,
                    bool right) {
        const QRect box(x[col], titleHeight + row * rowHeight, x[lastCol + 1] - x[col], rowHeight);
        painter.drawRect(box);
        const QRect inner = box.adjusted(pad, 0, -pad, 0);
        const int align = Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft);
        // A heading may take two lines; an entry is cut short with an ellipsis.
        if (row == 0) {
            painter.drawText(inner, align | Qt::TextWordWrap, text);
            return;
        }
        painter.drawText(inner, align,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
    };
    auto totals = [&](int row, const char* label, const TotalsRow& t) {
        cell(row, Date, Off, QString::fromLatin1(label), false);
        cell(row, To, On, QString(), false);
        cell(row, Time, Time, hoursMinutes(t.flightSeconds), true);
        cell(row, Launches, Launches, QString::number(t.launches), true);
        cell(row, Remarks, Remarks,
             QStringLiteral("%1 %2").arg(t.flights).arg(t.flights == 1 ? QStringLiteral("flight")
                                                                       : QStringLiteral("flights")),
             false);
    };

    painter.setPen(QPen(Qt::black, 0));
    painter.setFont(title);
    painter.drawText(QRect(0, 0, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Logbook"));
    painter.setFont(font);
    painter.drawText(
        QRect(0, 0, width, titleHeight), Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("Page %1 of %2 \u2014 times in UTC").arg(pageNumber).arg(pageCount));
    painter.setFont(bold);
    for (std::size_t c = 0; c < kPrintColumns.size(); ++c) {
        cell(0, c, c, QString::fromLatin1(kPrintColumns[c].title), kPrintColumns[c].right);
    }
    painter.setFont(font);
    for (int line = 0; line < kLogbookLinesPerPage; ++line) {
        const std::size_t i = page.first + static_cast<std::size_t>(line);
        std::array<QString, 13> texts{};
        if (static_cast<std::size_t>(line) < page.count && i < flights.size()) {
            texts = lineOf(flights[i]);
        }
        for (std::size_t c = 0; c < kPrintColumns.size(); ++c) {
            cell(1 + line, c, c, texts[c], kPrintColumns[c].right);
        }
    }
    painter.setFont(bold);
    totals(kLogbookLinesPerPage + 1, "Totals of this page", page.thisPage);
    totals(kLogbookLinesPerPage + 2, "Brought forward", page.broughtForward);
    totals(kLogbookLinesPerPage + 3, "Totals to date", page.toDate);
    painter.restore();
}

QByteArray logbookPdf(const std::vector<FlightEntry>& flights) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Logbook"));
    writer.setCreator(QStringLiteral("Vantor Series Utility"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    const std::vector<LogbookPage> pages = logbookPages(flights);
    QPainter painter(&writer);
    const QRect area(0, 0, writer.width(), writer.height());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) writer.newPage();
        paintLogbookPage(painter, area, flights, pages[p], static_cast<int>(p + 1),
                         static_cast<int>(pages.size()));
    }
    painter.end();
    return bytes;
}

bool writeLogbookPdf(const std::string& path, const std::vector<FlightEntry>& flights,
                     std::string& error) {
    const QByteArray bytes = logbookPdf(flights);
    SafeFileWriter file(path);
    if (bytes.isEmpty() || !file.open() ||
        !file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit()) {
        error = "The logbook could not be written to\n" + path;
        return false;
    }
    return true;
}

}  // namespace vantor
