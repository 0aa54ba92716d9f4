#include "cli/help_text.h"

namespace nivo::cli {
namespace {

const char* const kConnection = R"(Connection:
  --tcp HOST[:PORT][/UNIT]
                       a station over Modbus TCP (port 502 unless given; IPv6 as
                       [ADDR]:PORT); /UNIT: a station behind a gateway, its slave ID
  --timeout S          TCP time-out in whole seconds, 1 to 3600 (default 3)
  --serial DEVICE      a station over Modbus RTU on a serial device
  --baud N             serial baud rate (default 19200)
  --frame F            serial frame, 8-N-1 or 8-E-1 (default 8-E-1)
  --unit N             slave ID, 1 to 255 (default 42); read and fw take it several
                       times with --serial, for the stations on one bus
  --verbose            also write the program's log lines to standard error
  -h, --help           this help; COMMAND --help for a command's
)";

const char* const kExitStatus = R"(Exit status:
  0    success
  1    the station answered with an error, or a failed outcome
  2    bad usage or input
  3    no connection or no answer; with --mqtt also: the broker refused the login
       or its certificate; soiling: no day is valid
  4    output lost: standard output or error could not be written (a full
       disk, a closed file), and the program stops at once and says why; or
       report's files could not be written; with --mqtt also: a reading never
       reached the broker (dropped while it was away, refused by the client, or
       still waiting at the end)
  130  interrupted by Ctrl+C (cancelled as the command dialog's Cancel does; a
       read under way ends at once; a second Ctrl+C, or one at a question,
       leaves at once)
  143  SIGTERM (systemctl stop, docker stop, timeout): the same orderly end as
       Ctrl+C
)";

const char* const kProgram = R"(Usage: nivo-cli [CONNECTION] COMMAND [OPTIONS]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE read|fw [--jobs N] [--format F]
       nivo-cli [CONNECTION] | --hosts FILE read --mqtt HOST[:PORT] [--every S]
                [--count N]
       nivo-cli soiling FILE... [--longitude DEG] [--format F] ...

The NIVO station's commands from a shell, with the program's time-outs, retries,
input checks and texts. Data goes to standard output, messages to standard error.

Commands:
  read                 the measurement block, as the values panel shows it
  fw                   the firmware version
  mode modbus|cellular
                       the communication mode
  night-sleep on|off   night sleep
  auto-normalize       starts an auto-normalization and waits for its outcome
  norm clean|soiled VALUE
                       a manual normalization value (-30 to +30)
  config               new Modbus settings for the station (--address, --baud, --frame)
  scan                 the slave ID scan
  report               a commissioning check, written as JSON and printable HTML
  discover             finds a station on a serial line: baud rate, frame, slave ID
  soiling FILE...      the soiling summary of recordings (no station needed)

Several stations at once: --tcp more than once, or --hosts FILE (one station a
line), for read and fw. --format F writes table or json (read also csv);
--every S reads again every S seconds. COMMAND --help tells each command's
options.

)";

const char* const kRead = R"(Usage: nivo-cli [CONNECTION] read [--format F] [--every S] [--count N]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE read [--jobs N] [--format F]
       nivo-cli [CONNECTION] | --hosts FILE read --mqtt HOST[:PORT] [--every S]

Reads the measurement block (registers 0 to 10) and writes the values as the
values panel shows them. Each read's output is written and flushed as soon as
its answer is in.

  --format F           table (default), json (one object per read, one line
                       each) or csv (the columns of the program's recording)
  --every S            read again every S seconds, at most 86400 (reads start no
                       closer than S apart, as continuous reading does), until
                       Ctrl+C, SIGTERM or --count
  --count N            stop after N reads
  --hosts FILE         stations from a file, one HOST[:PORT][/UNIT] a line
                       (# comments); a file that names none is refused
  --jobs N             connections read at the same time (default 16; fewer,
                       said once, where the open-file limit leaves no room)

With several stations, each gets one line tagged with its host, failures included.
Stations on one connection or serial line are read one after another on it.

Publishing to an MQTT broker (nothing on standard output; --every and --count
then also go with several stations):
  --mqtt HOST[:PORT]   the broker (port 1883, or 8883 with TLS)
  --topic PREFIX       topics under PREFIX (default nivo): PREFIX/STATION/reading
                       (the JSON of --format json, with the host),
                       PREFIX/STATION/status (retained: online, or offline with
                       the reason and the next try) and PREFIX/gateway/ID/status
                       (retained; the will says offline). A station that does
                       not answer gets one send a try, ever less often (up to
                       every 5 minutes), and at most half the --jobs at once
  --qos 0|1            the readings' quality of service (default 1)
  --client-id ID       the gateway's name at the broker (default nivo-HOSTNAME)
  --mqtt-user U        log in as U
  --mqtt-password-file F
                       the password: the first line of F (else the environment
                       variable NIVO_MQTT_PASSWORD; never on the command line)
  --mqtt-ca FILE       TLS, checking the broker's certificate against FILE
  --mqtt-insecure      TLS without checking the broker's certificate
  --mqtt-queue N       readings kept while the broker is away (default 100000);
                       beyond it the oldest are dropped, counted on standard error
                       and on PREFIX/gateway/ID/dropped

)";

const char* const kFw = R"(Usage: nivo-cli [CONNECTION] fw [--format F]
       nivo-cli --tcp HOST --tcp HOST... | --hosts FILE fw [--jobs N] [--format F]

Reads the firmware version (register 51). A station with old firmware (before
37) has no such register.

  --format F           table (default) or json
  --hosts FILE         stations from a file, one HOST[:PORT][/UNIT] a line
                       (# comments); a file that names none is refused
  --jobs N             connections read at the same time (default 16; fewer,
                       said once, where the open-file limit leaves no room)

)";

const char* const kMode = R"(Usage: nivo-cli [CONNECTION] mode modbus|cellular [--max-time S]

Sends "Modbus Only" or "Cellular Only" until the station acknowledges it.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kNightSleep = R"(Usage: nivo-cli [CONNECTION] night-sleep on|off [--max-time S]

Sends "Night Sleep ON" or "Night Sleep OFF" until the station acknowledges it.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kAutoNormalize = R"(Usage: nivo-cli [CONNECTION] auto-normalize [--max-time S]

Sends "Auto Normalization", waits up to 90 seconds for the station's outcome and
writes its title and message.

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kNorm = R"(Usage: nivo-cli [CONNECTION] norm clean|soiled VALUE [--max-time S]

Writes a manual normalization value, a whole number from -30 to +30: first the
apply code, then the value to register 6 (clean) or 7 (soiled).

  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 30)

)";

const char* const kConfig =
    R"(Usage: nivo-cli [CONNECTION] config --address N [--baud B] [--frame F] [--yes]

Writes new Modbus settings to the station. The station answers on the new
settings from then on, so this asks for confirmation first.

  --address N          the new slave address, 1 to 255
  --baud B             the new baud rate (default 19200)
  --frame F            the new frame, 8-N-1 or 8-E-1 (default 8-E-1)
  --yes                do not ask for confirmation
  --max-time S         give up after S seconds of attempts, at most 86400
                       (default 3600)

)";

const char* const kScan = R"(Usage: nivo-cli [CONNECTION] scan [--all]

Probes slave IDs 1 to 255 in order and writes the first that answers.

  --all                go on to 255 and write every slave ID that answers

)";

const char* const kReport =
    R"(Usage: nivo-cli [CONNECTION] report --out FILE [--reads N] [--interval S]
                [--site S] [--station S] [--technician S] [--notes S]

Checks the station as the window's Commissioning Report does: reads the firmware
version, then N measurement reads, and judges the answers, the link and the
values against the report's thresholds. Writes the report as FILE.json and as a
self-contained printable page FILE.html, and the checks to standard output. The
checks are indicative.

  --out FILE           the report's files: FILE.json and FILE.html (a FILE
                       ending in .json or .html names the same two)
  --reads N            measurement reads, 2 to 3600 (default 10)
  --interval S         seconds from one read's start to the next, at most 86400
                       (default 1)
  --site S             the site, as the report shows it
  --station S          the station's label
  --technician S       who checked it
  --notes S            notes for the report

Exit status 0 when no check failed, 1 when one did, 3 when the station could not
be reached or answered no request (the files are still written then, unless no
connection opened), 4 when the files could not be written (a full disk, say):
then neither is, and files of an earlier report under that name stay as they were.

)";

const char* const kDiscover = R"(Usage: nivo-cli [CONNECTION] discover [--thorough] [--allowance S]

Finds a station whose serial settings are not known, on the serial line of
--serial DEVICE: probes each baud rate (1200 to 38400) and frame (8-N-1, 8-E-1)
with a read of register 0 and stops at the first slave ID that answers twice.
Writes "Found station ID at BAUD baud, FRAME"; otherwise what was tried, on
standard error, with status 3.

Order: the connection's --baud, --frame and --unit (or their defaults) first,
then 19200 baud, 8-E-1, slave ID 42, then every setting with slave IDs 42, 1,
247 and the --unit one.

  --thorough           then every slave ID from 1 to 255 at every setting
  --allowance S        seconds a station may take to begin its answer, on top of
                       the wire time (default 0.1, at most 60)

)";

const char* const kSoiling =
    R"(Usage: nivo-cli soiling FILE... [--longitude DEG] [--min-irradiance W]
                [--noon-window H] [--daily-yield KWH] [--price P] [--cleaning-cost C]
                [--format table|json|csv]

The soiling summary of recordings (Tools > Start Recording's files, or read
--format csv's lines), one file or many in any order: each day's soiling ratio
from its bright, stable samples near solar noon, the cleanings, the soiling rate
between them with its 95 % confidence interval, and the cleaning interval that
pays. Messages about the files (a row cut short, a clock that stepped back)
name the file and line, on standard error.

  --longitude DEG      degrees east (west negative): solar noon from it and the
                       equation of time; without it, each day's irradiance-
                       weighted centre of its samples
  --min-irradiance W   least clean irradiance of a kept sample (default 500 W/m2)
  --noon-window H      hours either side of solar noon (default 2)
  --daily-yield KWH    the plant's daily yield, kWh a day
  --price P            the price of a kWh
  --cleaning-cost C    the cost of one cleaning; with the two above, the
                       cleaning interval that costs least
  --format F           table (default), json, or csv (the daily values:
                       date,soiling_ratio,insolation_Wh_m2,valid)

Exit status 0; 2 for bad usage, a file that cannot be read or is not a
recording (named on standard error); 3 when no day is valid (the summary is
still written).

)";

const char* commandPart(CommandKind command) {
    switch (command) {
        case CommandKind::Read:
            return kRead;
        case CommandKind::Fw:
            return kFw;
        case CommandKind::Mode:
            return kMode;
        case CommandKind::NightSleep:
            return kNightSleep;
        case CommandKind::AutoNormalize:
            return kAutoNormalize;
        case CommandKind::Norm:
            return kNorm;
        case CommandKind::Config:
            return kConfig;
        case CommandKind::Scan:
            return kScan;
        case CommandKind::Report:
            return kReport;
        case CommandKind::Discover:
            return kDiscover;
        case CommandKind::Soiling:
            return kSoiling;
        case CommandKind::None:
            break;
    }
    return kProgram;
}

}  // namespace

std::string helpText(CommandKind command) {
    // soiling reads files: no connection to tell of.
    if (command == CommandKind::Soiling) return std::string(kSoiling) + kExitStatus;
    return std::string(commandPart(command)) + kConnection + "\n" + kExitStatus;
}

}  // namespace nivo::cli
