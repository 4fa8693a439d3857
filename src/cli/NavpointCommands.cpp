// vantorctl navpoints and task: navpoint files to and from the instrument, and
// the declared task.

#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "cli/TerminalText.h"
#include "link/InstrumentLink.h"
#include "navpoints/CupFile.h"
#include "navpoints/NavpointFile.h"
#include "navpoints/NavpointTransfer.h"
#include "navpoints/TaskDeclaration.h"

namespace vantor::cli {

namespace {

// Options shared by the navpoints and task subcommands. Each handler checks which of these its own
// form allows and returns kBadArguments for any other.
struct NavpointOptions {
    // Positional words in the order given; words[0] is the subcommand, so "put home.cup" gives
    // {"put", "home.cup"}.
    std::vector<std::string> words;
    std::optional<std::string> output;
    std::optional<std::string> task;
    bool yes = false;
};

// One pass over the arguments. "-o" and "--task" take the next argument as their value, and
// "--yes" stands alone. Any other word that starts with a dash refuses the whole line. A repeated
// option overwrites the earlier value.
std::optional<NavpointOptions> parse(const std::vector<std::string>& args) {
    NavpointOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The bound check means a trailing "-o" with no value falls through to the dash test below
        // and is refused.
        if (a == "-o" && i + 1 < args.size()) {
            o.output = args[++i];
        } else if (a == "--task" && i + 1 < args.size()) {
            o.task = args[++i];
        } else if (a == "--yes") {
            o.yes = true;
        } else if (!a.empty() && a[0] == '-') {
            return std::nullopt;
        } else {
            o.words.push_back(a);
        }
    }
    return o;
}

// A transfer's status and progress, as standard error shows them.
class StatusPrinter : public NavpointTransferObserver {
public:
    explicit StatusPrinter(CliProgress& progress) : progress_(progress) {}
    // Clearing in the destructor means that a transfer ending by any path, early returns included,
    // leaves no status line on standard error.
    ~StatusPrinter() override { progress_.clear(); }
    void setStatus(const std::string& text) override { progress_.status(text); }
    // Progress is counted in navpoints: done out of total.
    void setProgress(int done, int total) override { progress_.progress(done, total, "navpoints"); }

private:
    CliProgress& progress_;
};

// Names in files are often padded with blanks; a name typed on the command
// line is not.
std::string_view trimmed(std::string_view name) {
    // Only trailing blanks go. "ABC  " gives "ABC", while leading blanks stay. An empty or
    // all-blank name gives an empty view.
    const std::size_t end = name.find_last_not_of(' ');
    // end + 1 keeps the last non-blank character.
    return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

// A navpoint file's table, or a CUP file's with its tasks; chosen by the
// file's extension.
struct FileRead {
    // Null after a failed read; callers test this rather than a flag.
    std::unique_ptr<NavpointTable> table;
    std::vector<CupTask> tasks;
};

// The reader is chosen by isCupPath. On a failed read the user is told through the prompts and a
// FileRead with a null table comes back. Skipped lines only draw a warning on standard error, and
// the rest of the file is still used.
FileRead readFile(Context& ctx, const std::string& path) {
    // The table is allocated first because both readers fill a table they are given.
    FileRead file{std::make_unique<NavpointTable>(), {}};
    bool read = false;
    int skipped = 0;
    if (isCupPath(path)) {
        CupFileRead cup = readCupFile(path, *file.table);
        read = cup.read;
        skipped = cup.skipped;
        // Only CUP files carry tasks; after a navpoint file, tasks stays empty.
        file.tasks = std::move(cup.tasks);
    } else {
        const NavpointFileRead navpoints = readNavpointFile(path, *file.table);
        read = navpoints.read;
        skipped = navpoints.skipped;
    }
    if (!read) {
        ctx.prompts->message("Error retrieving file.", "", Buttons::Ok, Icon::None, nullptr);
        // {} yields a null table and no tasks, which is the failure callers test for.
        return {};
    }
    if (skipped > 0) {
        std::cerr << "vantorctl: " << path << ": " << skippedLinesText(skipped) << '\n';
    }
    return file;
}

// Uses the same extension test as reading, so "get -o x.cup" writes CUP.
bool writeFile(const std::string& path, const NavpointTable& table) {
    return isCupPath(path) ? writeCupFile(path, table) : writeNavpointFile(path, table);
}

// "get" takes no file word and needs -o; --yes and --task are refused. The download goes into
// memory, and the file is written only after it completes, so a stopped or failed transfer leaves
// any existing output file as it was.
int get(Context& ctx, const NavpointOptions& o) {
    if (o.words.size() != 1 || !o.output || o.yes || o.task) return kBadArguments;
    auto table = std::make_unique<NavpointTable>();
    InstrumentLink link(*ctx.prompts);
    StatusPrinter status(*ctx.progress);
    NavpointTransfer transfer(link, *ctx.prompts, status);
    // StopSignals resets the shared flag and catches Ctrl-C for this scope. The transfer polls the
    // flag through the pointer.
    const StopSignals signals;
    transfer.setCancelFlag(&signals.flag());
    const bool received = transfer.download(ctx.port, *table);
    // Cleared before anything is printed, so messages do not land on the progress line.
    ctx.progress->clear();
    if (!received) {
        // Only a cancellation gets its own message here.
        if (!transfer.wasCancelled()) return kExitFailed;
        std::cerr << "vantorctl: stopped; " << *o.output << " was not written\n";
        return kExitCancelled;
    }
    if (!writeFile(*o.output, *table)) {
        ctx.prompts->message("Could not open file for writing.", "Error", Buttons::Ok, Icon::None,
                             nullptr);
        saySaveFailure(*o.output);
        return kExitFailed;
    }
    std::cout << table->count << " navpoints written to " << *o.output << '\n';
    return kExitOk;
}

// "put FILE". --yes serves only to answer the over-capacity question. The file is read and checked
// before any link to the instrument is opened.
int put(Context& ctx, const NavpointOptions& o) {
    if (o.words.size() != 2 || o.output || o.task) return kBadArguments;
    // Only the table is kept; the CUP tasks go with the temporary FileRead.
    const auto table = readFile(ctx, o.words[1]).table;
    // readFile has already told the user.
    if (!table) return kExitUsage;
    // The upload clears the instrument first: a file of another kind, or an
    // empty one, would leave the pilot with no navpoints at all.
    if (table->count == 0) {
        std::cerr << "vantorctl: no navpoints to send in " << o.words[1]
                  << "; the instrument's navpoints were left as they are\n";
        return kExitFailed;
    }
    // When the file exceeds the instrument's capacity, the user is asked before sending. With
    // --yes the question answers itself; otherwise the answer is read from standard input. Any
    // answer but Yes ends with failure before the link is opened.
    if (table->count > kInstrumentNavpoints) {
        ctx.prompts->setAssumeYes(o.yes);
        ctx.prompts->setInput(&std::cin);
        const std::string text = "The Vantor Series only holds " +
                                 std::to_string(kInstrumentNavpoints) +
                                 " Navpoints.\nNot all navpoints will be loaded.\nWould you "
                                 "like to continue?";
        if (ctx.prompts->message(text, "Warning!!!", Buttons::YesNo, Icon::Warning, nullptr) !=
            Answer::Yes) {
            return kExitFailed;
        }
    }
    InstrumentLink link(*ctx.prompts);
    StatusPrinter status(*ctx.progress);
    NavpointTransfer transfer(link, *ctx.prompts, status);
    const StopSignals signals;
    transfer.setCancelFlag(&signals.flag());
    // True means the whole upload went through.
    if (transfer.upload(ctx.port, *table)) return kExitOk;
    // What the instrument holds now has been said.
    return transfer.wasCancelled() ? kExitCancelled : kExitFailed;
}

// Prints the declared task one point per line: the name without trailing blanks, then latitude and
// longitude in the file coordinate form, comma-separated. No other words or options are taken.
int taskGet(Context& ctx, const NavpointOptions& o) {
    if (o.words.size() != 1 || o.output || o.yes || o.task) return kBadArguments;
    InstrumentLink link(*ctx.prompts);
    TaskDeclaration task;
    if (!task.fetch(link, *ctx.prompts, ctx.port)) return kExitFailed;
    // Only the first task.count points are printed.
    for (int i = 0; i < task.count; ++i) {
        const Navpoint& p = task.points[static_cast<std::size_t>(i)];
        std::cout << terminalTextFromInstrument(trimmed(p.nameText())) << ','
                  << formatCoordinate(p.latitude, true, CoordinateForm::File) << ','
                  << formatCoordinate(p.longitude, false, CoordinateForm::File) << '\n';
    }
    return kExitOk;
}

// The Nth task of a CUP file (from 1), as a declaration; nothing, said why,
// when there is no such task or its points are no declaration.
std::optional<TaskDeclaration> fileTask(const FileRead& file, const std::string& path,
                                        std::size_t n) {
    // n counts from 1 and the caller keeps it at least 1, so after these two checks n - 1 is a
    // valid index.
    if (file.tasks.empty()) {
        std::cerr << "vantorctl: no task in " << path << '\n';
        return std::nullopt;
    }
    // For example, with 2 tasks and n = 3, this prints "holds 2 tasks; there is no task 3".
    if (n > file.tasks.size()) {
        std::cerr << "vantorctl: " << path << " holds " << file.tasks.size()
                  << (file.tasks.size() == 1 ? " task" : " tasks") << "; there is no task " << n
                  << '\n';
        return std::nullopt;
    }
    std::string problem;
    // problem is filled when cupTaskDeclaration returns nothing.
    auto task = cupTaskDeclaration(file.tasks[n - 1], *file.table, problem);
    if (!task) std::cerr << "vantorctl: " << path << ": " << problem << '\n';
    return task;
}

// Two forms. "declare FILE.cup [--task N]" sends a task stored in the CUP file. "declare FILE
// NAME..." builds a task from navpoints named in the file. --task is allowed only in the first
// form, and a navpoint file always needs at least one name.
int taskDeclare(Context& ctx, const NavpointOptions& o) {
    if (o.words.size() < 2 || o.output || o.yes) return kBadArguments;
    const std::string& path = o.words[1];
    const bool cup = isCupPath(path);
    // Without names, a CUP file's own task; a navpoint file has none.
    const bool ownTask = cup && o.words.size() == 2;
    // Once names are given, --task is refused.
    if (!ownTask && (o.words.size() < 3 || o.task)) return kBadArguments;
    std::size_t taskNumber = 1;
    if (o.task) {
        const std::string& n = *o.task;
        // At most four digits keeps the value at or below 9999, so the sum below cannot overflow;
        // "0" and "0000" are refused after conversion.
        if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) {
            return kBadArguments;
        }
        taskNumber = 0;
        // Decimal accumulation; for "12": 0*10+1 = 1, then 1*10+2 = 12.
        for (char c : n) taskNumber = taskNumber * 10 + static_cast<std::size_t>(c - '0');
        if (taskNumber == 0) return kBadArguments;
    }
    const FileRead file = readFile(ctx, path);
    if (!file.table) return kExitUsage;
    // Raw pointer into the table that file owns; file lives until the function returns.
    const auto table = file.table.get();
    InstrumentLink link(*ctx.prompts);
    if (ownTask) {
        const auto task = fileTask(file, path, taskNumber);
        if (!task) return kExitFailed;
        return task->send(link, *ctx.prompts, ctx.port) ? kExitOk : kExitFailed;
    }
    TaskDeclaration task;
    for (std::size_t i = 2; i < o.words.size(); ++i) {
        const std::string& wanted = o.words[i];
        // Typed in the terminal's encoding; the file's names are the
        // instrument's single bytes.
        const auto typed = instrumentTextFromTerminal(wanted);
        // Empty when the typed name has a character outside Latin-1.
        if (!typed) {
            std::cerr << "vantorctl: " << wanted
                      << ": a navpoint name holds only Latin-1 characters\n";
            return kExitUsage;
        }
        // A CUP file's names are the instrument's: "Hilltop" finds HILLTOP.
        const std::string asInstrument = cup ? instrumentText(latin1ToUtf8(*typed), true) : *typed;
        int found = -1;
        // The loop stops at the first match, so among duplicate names the lowest index wins.
        for (int n = 0; n < table->count && found < 0; ++n) {
            const std::string_view name =
                trimmed(table->entries[static_cast<std::size_t>(n)].nameText());
            // Both sides are compared without trailing blanks.
            if (name == trimmed(*typed) || name == trimmed(asInstrument)) found = n;
        }
        if (found < 0) {
            std::cerr << "vantorctl: no navpoint named " << wanted << " in " << o.words[1] << '\n';
            return kExitFailed;
        }
        // The name as the table has it, so that the first entry of that name is taken.
        const std::string name(table->entries[static_cast<std::size_t>(found)].nameText());
        // Nothing is sent unless every name is added.
        if (!task.add(*table, name, *ctx.prompts)) return kExitFailed;
    }
    // A single send, after all the named points are in the task.
    return task.send(link, *ctx.prompts, ctx.port) ? kExitOk : kExitFailed;
}

}  // namespace

// Entry point for "navpoints". Unparseable arguments or no subcommand give kBadArguments, as does
// an unknown subcommand.
int navpointsCommand(Context& ctx) {
    const auto o = parse(ctx.args);
    if (!o || o->words.empty()) return kBadArguments;
    if (o->words[0] == "get") return get(ctx, *o);
    if (o->words[0] == "put") return put(ctx, *o);
    return kBadArguments;
}

// Entry point for "task", with the same refusals as navpointsCommand.
int taskCommand(Context& ctx) {
    const auto o = parse(ctx.args);
    if (!o || o->words.empty()) return kBadArguments;
    if (o->words[0] == "get") return taskGet(ctx, *o);
    if (o->words[0] == "declare") return taskDeclare(ctx, *o);
    return kBadArguments;
}

}  // namespace vantor::cli
