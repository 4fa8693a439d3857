/*
 * Lays flights out as the pages of a paper glider logbook and renders them as a PDF. logbookPages
 * cuts the flights into pages and carries running totals from page to page. logbookOwner finds the
 * most frequent pilot-in-command name so that logbookLine can swap names on flights flown as
 * second pilot. paintLogbookPage draws one page's title, heading, flight lines and three totals
 * rows, using drawFitted to shrink or wrap cell text. logbookPdf runs these over an in-memory A4
 * landscape PDF, and writeLogbookPdf saves the bytes through SafeFileWriter.
 */
#include "logbook/LogbookPdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "base/SafeFileWriter.h"
#include "logbook/LogbookTableModel.h"
#include "ui/QtPrompts.h"

namespace vantor {

namespace {

// Adds every counter of more into sum; this builds a page's totals from its flights and carries
// them forward across pages.
void add(PrintedTotals& sum, const PrintedTotals& more) {
    sum.flights += more.flights;
    sum.launches += more.launches;
    sum.flightSeconds += more.flightSeconds;
    sum.pilotInCommandSeconds += more.pilotInCommandSeconds;
    sum.dualSeconds += more.dualSeconds;
}

// One flight counts once, with its launches, and its flight time goes either to dual (flown as
// second pilot) or to pilot in command, never to both.
PrintedTotals totalsOf(const FlightEntry& e) {
    PrintedTotals t;
    t.flights = 1;
    t.launches = e.launches;
    t.flightSeconds = e.flightSeconds();
    (e.asSecondPilot ? t.dualSeconds : t.pilotInCommandSeconds) = t.flightSeconds;
    return t;
}

// Key for matching names: whitespace runs collapse to one space, the ends are trimmed and case is
// folded, so "Anna  Berg" and "anna berg" match.
QString comparable(const QString& name) {
    return name.simplified().toCaseFolded();
}

// A paper logbook leaves the launch blank when it is not known.
QString launchWord(LaunchMethod m) {
    if (m == LaunchMethod::Unknown) return {};
    const std::string_view word = launchMethodName(m);
    // The view is converted with its explicit length, since a string_view need not end in a null.
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

// A paper logbook's columns; widths in parts of the line.
enum Col {
    Date,
    Type,
    Reg,
    Pic,
    Second,
    Launch,
    From,
    Off,
    To,
    On,
    Time,
    PicTime,
    DualTime,
    Launches,
    Remarks
};
struct PrintColumn {
    const char* title;
    int width;
    bool right;
};
// Must equal the number of Col values and of texts from logbookLine; a cell with no text at its
// index is drawn empty.
constexpr std::size_t kColumnCount = 15;
constexpr std::array<PrintColumn, kColumnCount> kPrintColumns{{
    {"Date", 9, false},
    {"Glider type", 10, false},
    {"Registration", 9, false},
    {"Pilot in command", 12, false},
    {"Second pilot", 11, false},
    {"Launch", 8, false},
    {"From", 11, false},
    {"Takeoff", 6, true},
    {"To", 11, false},
    {"Landing", 6, true},
    {"Flight time", 6, true},
    {"PIC", 6, true},
    {"Dual", 6, true},
    {"Launches", 7, true},
    {"Remarks", 12, false},
}};

// Sets text into box: at the painter's font where it fits, else smaller,
// else on as many lines as the box holds at the smallest size, the last cut
// short only where even they are not enough.
void drawFitted(QPainter& painter, const QRect& box, int align, const QString& text) {
    // Empty text draws nothing and leaves the painter's font alone.
    if (text.isEmpty()) return;
    const QFont font = painter.font();
    QFont smaller = font;
    // Tries 100, 90, 80 and 70 percent of the size, e.g. 7.5, 6.75, 6.0 and 5.25 pt; if none fits,
    // smaller is left at the 70 percent size, which is used for wrapping.
    for (double scale : {1.0, 0.9, 0.8, 0.7}) {
        smaller.setPointSizeF(font.pointSizeF() * scale);
        if (QFontMetricsF(smaller, painter.device()).horizontalAdvance(text) <= box.width()) {
            painter.setFont(smaller);
            painter.drawText(box, align, text);
            painter.setFont(font);
            return;
        }
    }
    const QFontMetrics metrics(smaller, painter.device());
    // Lines of the smallest font that fit the box height, at least 1: a 40 px box with 15 px
    // spacing holds 2.
    const int room = std::max(1, box.height() / std::max(1, metrics.lineSpacing()));
    QStringList lines;
    QTextLayout layout(text, smaller, painter.device());
    layout.beginLayout();
    qsizetype rest = 0;
    // Lays out at most room-1 whole lines and records where the last one ended, so the final slot
    // takes all remaining text.
    while (static_cast<int>(lines.size()) < room - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // With room 1 no line is laid out and the whole text is elided onto the single line.
    const QString last = text.mid(rest).trimmed();
    if (!last.isEmpty()) lines << metrics.elidedText(last, Qt::ElideRight, box.width());
    // Several lines are centred vertically; a single line keeps the caller's vertical alignment.
    const int vertical = lines.size() > 1 ? Qt::AlignVCenter : (align & Qt::AlignVertical_Mask);
    painter.setFont(smaller);
    painter.drawText(box, (align & Qt::AlignHorizontal_Mask) | vertical,
                     lines.join(QLatin1Char('\n')));
    painter.setFont(font);
}

}  // namespace

// Counts pilot-in-command names by their comparable key, skipping second-pilot flights and empty
// names, and shows each as first spelled. Only a strictly larger count replaces the owner, so a
// tie goes to the key first in the map's sorted order. Returns empty when no flight qualifies.
QString logbookOwner(const std::vector<FlightEntry>& flights) {
    std::map<QString, std::pair<std::int64_t, QString>> counted;  // by comparable name
    for (const FlightEntry& e : flights) {
        if (e.asSecondPilot || e.pilot.empty()) continue;
        const QString name = shownText(e.pilot).simplified();
        auto& [count, shown] = counted[comparable(name)];
        if (count++ == 0) shown = name;  // as first written
    }
    QString owner;
    std::int64_t most = 0;
    for (const auto& [key, named] : counted) {
        if (named.first > most) {
            most = named.first;
            owner = named.second;
        }
    }
    return owner;
}

// Heading texts in Col order, the same titles as the PDF's heading row.
QStringList logbookColumnTitles() {
    QStringList titles;
    for (const PrintColumn& c : kPrintColumns) titles << QString::fromLatin1(c.title);
    return titles;
}

// Texts of one flight in Col order. The flight time goes to the PIC or the Dual column according
// to asSecondPilot, and newlines in the remarks become spaces.
QStringList logbookLine(const FlightEntry& e, const QString& owner) {
    QString pic = shownText(e.pilot).simplified();
    QString second = shownText(e.secondPilot).simplified();
    if (e.asSecondPilot) {
        // Entered with the owner as the flight's pilot (their recorder names
        // them so): the other name is the instructor's.
        if (!owner.isEmpty() && comparable(pic) == comparable(owner) &&
            comparable(second) != comparable(owner)) {
            std::swap(pic, second);
        }
        // On a second-pilot flight with no other name, the second-pilot column reads "self".
        if (second.isEmpty()) second = QStringLiteral("self");
    }
    QString remarks = shownText(e.comment);
    remarks.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // All three time columns stay blank unless both takeoff and landing are known, while the
    // launch count is always printed.
    const bool timed = e.takeoff && e.landing;
    const QString time = timed ? hoursMinutes(e.flightSeconds()) : QString();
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
            time,
            e.asSecondPilot ? QString() : time,
            e.asSecondPilot ? time : QString(),
            QString::number(e.launches),
            remarks};
}

// A count below 1 is treated as 1. The do-while still yields one empty page with zero totals when
// there are no flights. For 25 flights at 10 lines, the pages start at 0, 10 and 20 with counts
// 10, 10 and 5, and page 3 brings forward the totals of the first 20 flights.
std::vector<LogbookPage> logbookPages(const std::vector<FlightEntry>& flights, int linesPerPage) {
    const std::size_t lines = static_cast<std::size_t>(std::max(linesPerPage, 1));
    std::vector<LogbookPage> pages;
    PrintedTotals toDate;
    std::size_t first = 0;
    do {
        LogbookPage page;
        page.first = first;
        // Cannot underflow: first is 0 on the first pass, and the loop continues only while first
        // < flights.size().
        page.count = std::min(lines, flights.size() - first);
        for (std::size_t i = first; i < first + page.count; ++i) {
            add(page.thisPage, totalsOf(flights[i]));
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
                      const LogbookPage& page, int pageNumber, int pageCount,
                      const QString& owner) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(7.5);
    QFont bold = font;
    bold.setBold(true);
    QFont title = font;
    title.setPointSizeF(12);
    title.setBold(true);

    // Each column gets width * share / 130 parts, rounded down. For a width of 3000 the Date
    // column is 207. The last edge is set to the full width, so rounding losses widen Remarks.
    const int width = area.width();
    int parts = 0;
    for (const auto& c : kPrintColumns) parts += c.width;
    std::array<int, kColumnCount + 1> x{};
    for (std::size_t i = 0; i < kPrintColumns.size(); ++i) {
        x[i + 1] = x[i] + width * kPrintColumns[i].width / parts;
    }
    x.back() = width;
    // Title, heading, the lines, and three lines of totals.
    const int titleHeight = area.height() / 14;
    // Below the title, which takes 1/14 of the height, come the heading, kLogbookLinesPerPage
    // lines and three totals rows, hence lines + 4.
    const int rowHeight = (area.height() - titleHeight) / (kLogbookLinesPerPage + 4);
    const int pad = rowHeight / 6;

    // Cell coordinates are relative to area; save and restore keep the translation from leaking to
    // the caller.
    painter.save();
    painter.translate(area.topLeft());
    // A cell spans columns col through lastCol and draws its border; row 0 is the heading, and pad
    // insets the text from both sides.
    auto cell = [&](int row, std::size_t col, std::size_t lastCol, const QString& text,
                    bool right) {
        const QRect box(x[col], titleHeight + row * rowHeight, x[lastCol + 1] - x[col], rowHeight);
        painter.drawRect(box);
        const QRect inner = box.adjusted(pad, 0, -pad, 0);
        const int align = Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft);
        // A heading may take two lines; an entry is set smaller or wrapped to fit.
        if (row == 0) {
            painter.drawText(inner, align | Qt::TextWordWrap, text);
            return;
        }
        drawFitted(painter, inner, align, text);
    };
    // In a totals row the label spans Date through Takeoff, To through Landing is one blank box,
    // and the remarks hold the flight count.
    auto totals = [&](int row, const char* label, const PrintedTotals& t) {
        cell(row, Date, Off, QString::fromLatin1(label), false);
        cell(row, To, On, QString(), false);
        cell(row, Time, Time, hoursMinutes(t.flightSeconds), true);
        cell(row, PicTime, PicTime, hoursMinutes(t.pilotInCommandSeconds), true);
        cell(row, DualTime, DualTime, hoursMinutes(t.dualSeconds), true);
        cell(row, Launches, Launches, QString::number(t.launches), true);
        cell(row, Remarks, Remarks,
             QStringLiteral("%1 %2").arg(t.flights).arg(t.flights == 1 ? QStringLiteral("flight")
                                                                       : QStringLiteral("flights")),
             false);
    };

    // A pen of width 0 draws one-device-pixel lines at any resolution.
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
    // Every page draws all kLogbookLinesPerPage rows, so a short last page keeps empty ruled lines
    // like a printed form.
    for (int line = 0; line < kLogbookLinesPerPage; ++line) {
        const std::size_t i = page.first + static_cast<std::size_t>(line);
        QStringList texts;
        if (static_cast<std::size_t>(line) < page.count && i < flights.size()) {
            texts = logbookLine(flights[i], owner);
        }
        for (std::size_t c = 0; c < kPrintColumns.size(); ++c) {
            const qsizetype at = static_cast<qsizetype>(c);
            cell(1 + line, c, c, at < texts.size() ? texts[at] : QString(), kPrintColumns[c].right);
        }
    }
    painter.setFont(bold);
    totals(kLogbookLinesPerPage + 1, "Totals of this page", page.thisPage);
    totals(kLogbookLinesPerPage + 2, "Brought forward", page.broughtForward);
    totals(kLogbookLinesPerPage + 3, "Totals to date", page.toDate);
    painter.restore();
}

// The page is A4 landscape at 300 dpi with 12 mm margins, and writer.width() and height() give the
// paintable area in device pixels. The owner is found once over all flights, so every page treats
// names the same way.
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
    const QString owner = logbookOwner(flights);
    QPainter painter(&writer);
    const QRect area(0, 0, writer.width(), writer.height());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The writer starts with one page, so a new page is opened only from the second page on.
        if (p > 0) writer.newPage();
        paintLogbookPage(painter, area, flights, pages[p], static_cast<int>(p + 1),
                         static_cast<int>(pages.size()), owner);
    }
    // Ending the painter finishes the PDF into the buffer before the bytes are returned.
    painter.end();
    return bytes;
}

// An empty PDF counts as a failure, as does a failed open, write or commit; any of them sets error
// to a message naming the path and returns false.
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
