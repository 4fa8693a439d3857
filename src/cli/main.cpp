// vantorctl: the instrument operations from the command line, for scripts.

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/PathText.h"
#include "base/SafeFileWriter.h"
#include "cli/CliPrompts.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "link/CommTrace.h"
#include "link/InstrumentLink.h"
#include "security/LogVerifier.h"

namespace vantor::cli {

// Writes "vantorctl: PATH was not written" to standard error, followed by ": " and the reason from
// lastSaveFailure() only when that reason is not empty; with an empty reason the line ends right
// after "written".
void saySaveFailure(const std::string& path) {
    const std::string why = vantor::lastSaveFailure();
    std::cerr << "vantorctl: " << path << " was not written" << (why.empty() ? "" : ": " + why)
              << '\n';
}

// Winds up a link that was used for a query: sync first, then a 10 ms pause, then close, in that
// order.
void finishTextSequence(InstrumentLink& link) {
    link.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link.close();
}

}  // namespace vantor::cli

namespace {

using namespace vantor::cli;
using vantor::InstrumentLink;
using vantor::pathFromUtf8;

// Takes no arguments; any argument gives kBadArguments, which main turns into the usage text and
// kExitUsage. The identity is read into a zero-filled array of kIdentitySize bytes.
int identity(Context& ctx) {
    if (!ctx.args.empty()) return kBadArguments;
    InstrumentLink link(*ctx.prompts);
    if (!link.connectForUpload(ctx.port, false)) return kExitFailed;
    std::array<std::uint8_t, vantor::kIdentitySize> id{};
    const bool ok = link.queryIdentity(id);
    // The link is finished before the result is checked, so the port is closed on the failing path
    // as well as on success.
    finishTextSequence(link);
    if (!ok) {
        ctx.prompts->message("Could not read the instrument identity.", "Error",
                             vantor::Buttons::Ok, vantor::Icon::Error, nullptr);
        return kExitFailed;
    }
    // Copies count bytes starting at offset from into a string, byte for byte with no conversion;
    // text(18, 3) takes bytes 18, 19 and 20.
    auto text = [&](std::size_t from, std::size_t count) {
        return std::string(reinterpret_cast<const char*>(id.data() + from), count);
    };
    // The serial is bytes 18 to 20 and the version bytes 22 and 23; the type is byte 32, cast to
    // int so it prints as a number and not as a character.
    std::cout << "serial " << text(18, 3) << '\n'
              << "version " << text(22, 2) << '\n'
              << "type " << static_cast<int>(id[32]) << '\n';
    return kExitOk;
}

// The security check of saved IGC files, as pilots and scorers run it.
int verify(Context& ctx) {
    using namespace vantor::security;
    // Without any file names verify is a usage error.
    if (ctx.args.empty()) return kBadArguments;
    // Two separate outcomes are tracked across all files, because one file that cannot be checked
    // decides the exit code even when another file failed.
    bool unchecked = false;
    bool failed = false;
    for (const auto& path : ctx.args) {
        // Another make of recorder: its signature cannot be checked here,
        // which validators report as 2.
        if (const auto maker = foreignManufacturer(pathFromUtf8(path))) {
            std::cout << path << '\n' << foreignLogText(*maker);
            unchecked = true;
            continue;
        }
        // errno is cleared so that a failure which sets no errno prints no reason left over from
        // an earlier call.
        errno = 0;
        const auto result = verifyLogFile(pathFromUtf8(path));
        if (!result) {
            // errno is saved at once, before the stream output below can change it.
            const int error = errno;
            std::cerr << "vantorctl: cannot read " << path
                      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                      << '\n';
            unchecked = true;
            continue;
        }
        std::cout << path << '\n' << formatVerificationResult(*result);
        // Fully OK: both CRCs, the signature, and no violation reported by the
        // instrument (a scorer must not take such a log for a clean one).
        const std::uint32_t good = SIG_VALID | LOG_CRC_OK | SIG_CRC_OK;
        // Masking with good, OLD_FILE and VIOLATION and comparing to good requires all three good
        // bits set and both OLD_FILE and VIOLATION clear; other bits are ignored. For example,
        // good plus VIOLATION masks to a value that is not good, so failed is set.
        if ((*result & (good | OLD_FILE | VIOLATION)) != good) failed = true;
    }
    // 2 when a file could not be checked at all, else 1 when one failed.
    return unchecked ? kExitUsage : failed ? kExitFailed : kExitOk;
}

// One entry of the command table. main compares name exactly with a command-line word, usage
// prints help after the name, and run returns an exit code or kBadArguments.
struct Command {
    const char* name;
    const char* help;
    std::function<int(Context&)> run;
};

// The table is a function-local static, built on the first call and shared after that. Its order
// is the order that usage lists the commands in. A help text's continuation lines begin with eight
// spaces so that they line up under usage's indentation.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"identity", "print the instrument's serial, version and type", identity},
        {"verify", "FILE...  check the security of saved IGC logs", verify},
        {"ports", "print the serial ports present: name (for --port), device, description",
         portsCommand},
        {"find",
         "[PORT...]  look for the instrument on the ports (every present one when none is\n"
         "        given) and print the port and rate it answered at",
         findCommand},
        {"watch",
         "[-d DIR] [PORT...]  until stopped, download every new log into DIR whenever the\n"
         "        instrument is plugged in (a port appears)",
         watchCommand},
        {"flight",
         "FILE  print a saved IGC log's date, fix times, duration, fixes, highest altitudes\n"
         "        and track length (a missing value is -)\n"
         "        flight FILE [--phases] [--task [--start line|cylinder] [--finish "
         "line|cylinder]]\n"
         "          [--kml OUT] [--gpx OUT] [--json]\n"
         "          --phases  then takeoff, release, landing, the launch, thermals and glides\n"
         "                    with their figures, the totals and the gaps in the fixes\n"
         "          --task    then the declared task as flown: each point reached or not and\n"
         "                    when, the distance and speed or how far the pilot got; the start\n"
         "                    and finish are lines 1 km long unless given as 1 km cylinders\n"
         "          --kml OUT, --gpx OUT  export the track (KML with thermals and the task)\n"
         "          --json    all of it as one JSON object instead of the text (times ISO 8601\n"
         "                    UTC, null where there is none)",
         flightCommand},
        {"score",
         "FILE [--rules olc-classic|olc-fai|olc-plus|weglide-free|xcontest|all] [--index I]\n"
         "          [--release HH:MM:SS] [--landing HH:MM:SS] [--json]\n"
         "        print the flight's contest scores, exact over every fix: one line a rule set\n"
         "        (all by default) with the distance, the points and the fixes used. --index is\n"
         "        the glider's OLC and WeGlide index (100 by default); --release and --landing\n"
         "        replace the detected scoring window (UTC; the first and last fix's times give\n"
         "        the whole log); --json gives an array with an object a rule set",
         scoreCommand},
        {"logs",
         "[--min-time MINUTES]  list the flight logs\n"
         "        logs get INDEX|all [--binary] [-o PATH]  download one log or the whole memory\n"
         "        logs get INDEX... [--binary] [-d DIR]  several logs in one connection\n"
         "        logs get --new [-d DIR]  download every log not yet in DIR\n"
         "        logs clear [--yes]  erase every flight log in the instrument",
         logsCommand},
        {"prefs",
         "get [-o FILE]  print the pilot preferences record (or save it as a .ppf file)\n"
         "        prefs put FILE  send the pilot preferences of a .ppf file",
         prefsCommand},
        {"glider",
         "get [-o FILE]  print the glider record (or save it as a .plr file)\n"
         "        glider put FILE  send the glider values of a .plr file",
         gliderCommand},
        {"navpoints",
         "get -o FILE  download the instrument's navpoints into a navpoint file (.cup: a CUP "
         "file)\n"
         "        navpoints put FILE [--yes]  upload a navpoint or CUP file (above 1500 navpoints "
         "it asks)",
         navpointsCommand},
        {"logbook",
         "list [--year Y] [--glider G] [--text T] [--json]  the flights, newest first\n"
         "        logbook import PATH... [--reread] [--no-score]  enter the IGC files and folders\n"
         "          (searched through), then work out the new flights' contest scores\n"
         "        logbook totals [--by year|month|glider] [--json]  flights, launches and hours\n"
         "        logbook add --date YYYY-MM-DD [FIELDS]  a flight without a log; prints its id\n"
         "        logbook edit ID FIELDS  correct a flight; what is corrected stays on a re-read\n"
         "          FIELDS: --date YYYY-MM-DD --takeoff HH:MM --landing HH:MM (UTC) --launch\n"
         "          winch|aerotow|self-launch|unknown --launches N --glider-type T --registration "
         "R\n"
         "          --pilot P --second-pilot P --second|--in-command --takeoff-place X\n"
         "          --landing-place X --comment C\n"
         "        logbook remove ID  remove the entry (its IGC files stay where they are)\n"
         "        logbook export --csv FILE [--year Y] [--glider G] [--text T]\n"
         "        logbook airfields FILE...  name takeoffs and landings after the airfields and\n"
         "          landable navpoints of navpoint and CUP files\n"
         "        logbook score  work out the contest scores (OLC Plus, WeGlide Free) still due\n"
         "        logbook index --glider-type T | --registration R [I]  show or set a glider's\n"
         "          contest index (100 when not given); its flights are scored again",
         logbookCommand},
        {"task",
         "get  print the declared task, one point a line: name,latitude,longitude\n"
         "        task declare FILE NAME...  declare the named navpoints of FILE (at most 15)\n"
         "        task declare FILE.cup [--task N]  declare the first (or Nth) task of a CUP file",
         taskCommand},
    };
    return table;
}

// Called with standard output for --help and with standard error on every usage error.
void usage(std::ostream& out) {
    out << "usage: vantorctl [--port NAME] [--trace FILE] [--verbose] [--logbook FILE | "
           "--no-logbook]\n"
           "                 COMMAND [ARGS]\n"
           "  --port NAME     a port name such as COM1: or a device path (default COM1:)\n"
           "  --trace FILE    write every exchange on the serial line to FILE (for a bug report)\n"
           "  --verbose       print every status of a transfer as a line on standard error, also\n"
           "                  to a pipe or a file (on a terminal progress is one line in place)\n"
           "  --logbook FILE  the logbook that downloaded IGC logs go into, and that the logbook\n"
           "                  command works on (default: logbook.sqlite in the data folder)\n"
           "  --no-logbook    download without entering the logs in any logbook\n"
           "  --version       print the program's version\n"
           "commands:\n";
    for (const auto& c : commands()) out << "  " << c.name << "  " << c.help << '\n';
}

}  // namespace

// Options are read only before the command word; every word after it, including ones like --port
// or --help, goes unchanged into ctx.args for the command.
int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit a write fails and is handled as on a full disk:
    // the earlier file kept, no temporary file left, the instrument brought
    // back to its rate. The signal's default would end the program mid-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // The terminal's encoding is read before any command runs, so that text the command reads or
    // prints is converted accordingly.
    initTerminalText();
    // args[0] is the program name, so parsing starts at index 1.
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    // Prompts go to standard error, which leaves standard output to the command's own output.
    CliPrompts prompts(std::cerr);
    Context ctx;
    ctx.prompts = &prompts;
    bool verbose = false;
    const Command* command = nullptr;
    std::string trace;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (command) {
            ctx.args.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return kExitOk;
        } else if (arg == "--version") {
            std::cout << "vantorctl " << VANTOR_VERSION << '\n';
            return kExitOk;
        } else if (arg == "--port") {
            // ++i takes the next word as the value; when none is left the usage goes to standard
            // error and the exit code is kExitUsage.
            if (++i >= args.size()) {
                usage(std::cerr);
                return kExitUsage;
            }
            ctx.port = args[i];
        } else if (arg.rfind("--port=", 0) == 0) {
            // "--port=" is 7 characters long, so "--port=COM3:" gives "COM3:"; "--port=" with
            // nothing after it sets an empty port.
            ctx.port = arg.substr(7);
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--logbook") {
            // An empty logbook path is refused, just like a missing one.
            if (++i >= args.size() || args[i].empty()) {
                usage(std::cerr);
                return kExitUsage;
            }
            ctx.logbookPath = args[i];
        } else if (arg.rfind("--logbook=", 0) == 0 && arg.size() > 10) {
            ctx.logbookPath = arg.substr(10);
        } else if (arg == "--no-logbook") {
            ctx.noLogbook = true;
        } else if (arg == "--trace") {
            if (++i >= args.size()) {
                usage(std::cerr);
                return kExitUsage;
            }
            trace = args[i];
        } else {
            // Each table entry is compared with the word; command stays null when no name matches.
            for (const auto& c : commands()) {
                if (arg == c.name) command = &c;
            }
            if (!command) {
                std::cerr << "vantorctl: unknown command or option: " << arg << '\n';
                usage(std::cerr);
                return kExitUsage;
            }
        }
    }
    // Options without a command word are a usage error.
    if (!command) {
        usage(std::cerr);
        return kExitUsage;
    }
    // The trace starts only after the whole command line has parsed, and an empty trace name means
    // no trace; strerror(errno) gives the reason the start failed.
    if (!trace.empty() && !vantor::startCommTrace(trace)) {
        std::cerr << "vantorctl: cannot write the trace " << trace << ": " << std::strerror(errno)
                  << '\n';
        return kExitUsage;
    }
    // The conflict is checked after parsing, so it is caught whichever of the two options comes
    // first.
    if (ctx.noLogbook && !ctx.logbookPath.empty()) {
        std::cerr << "vantorctl: --logbook and --no-logbook cannot go together\n";
        return kExitUsage;
    }
    ctx.verbose = verbose;
    // The progress mode depends on --verbose and on whether standard error is a terminal: a line
    // updated in place on a terminal, separate lines with --verbose otherwise.
    CliProgress progress(std::cerr,
                         CliProgress::modeFor(verbose, CliProgress::standardErrorIsTerminal()));
    ctx.progress = &progress;
    prompts.setProgress(&progress);
    const int rc = command->run(ctx);
    // The progress line is cleared and the trace stopped before the usage text below can be
    // written to standard error.
    progress.clear();
    vantor::stopCommTrace();
    // kBadArguments is the commands' signal of wrong arguments: main turns it into the usage text
    // and kExitUsage, and returns every other code as it is.
    if (rc == kBadArguments) {
        usage(std::cerr);
        return kExitUsage;
    }
    return rc;
}
