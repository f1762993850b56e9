/*
 * Runs one admin command against the directory database and turns every outcome into an exit code.
 * RunAdminCommand first refuses a root run on a file that another user owns, then opens the
 * database, wraps it in Provisioning and hands the command to Run, which dispatches on its kind.
 * Adding an agent or changing a password takes the password through AdminIo and stores only its
 * hash. An import reads and checks the whole CSV, hashes every agent's password in parallel and
 * applies all rows as one plan. Any exception thrown below ends as one line on io.err and exit
 * code 1.
 */
#include "server/admin_cli.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "server/csv_import.h"
#include "server/password_hash.h"
#include "server/provisioning.h"
#include "server/schema.h"
#include "server/values.h"

namespace daduzo::server {

namespace {

using Kind = AdminCommand::Kind;

// 16 << 20 is 16777216 bytes (16 MiB); Import reads one byte more than this so it can tell a file
// of exactly this size from a larger one.
constexpr std::size_t kMaxImportBytes = 16 << 20;

// The separator goes only between items: {"a","b","c"} with "|" gives "a|b|c", and an empty list
// gives "".
std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

// Root writing the server's file would leave -wal and -shm files the server
// cannot open.
std::optional<std::string> OwnerProblem(const std::string& path) {
    // Gives no problem when the command is not run as root, when the file cannot be stat'ed (a
    // missing database is left for the open to report), or when root owns it; otherwise it names
    // the owner, falling back to the numeric uid when there is no passwd entry.
    struct stat st {};
    if (geteuid() != 0 || ::stat(path.c_str(), &st) != 0 || st.st_uid == 0) return std::nullopt;
    const passwd* owner = getpwuid(st.st_uid);
    const std::string user = owner ? owner->pw_name : std::to_string(st.st_uid);
    return path + " belongs to " + user + ": run the command as that user (sudo -u " + user +
           " daduzo-server ...), or the server cannot use the files it would make";
}

// A nullopt from io.password means the reason was already written, so only the validity check
// writes its own message here.
std::optional<std::string> NewPasswordHash(const std::string& code, AdminIo& io) {
    const auto password = io.password(code);
    if (!password) return std::nullopt;
    if (!values::IsPassword(*password)) {
        io.err << "daduzo-server: the password must be 1 to " << values::kMaxPasswordBytes
               << " bytes without control characters\n";
        return std::nullopt;
    }
    return HashPassword(*password);
}

// The slow hashes of an import, on every core.
std::vector<std::string> HashAll(const std::vector<ImportRows::Agent>& agents) {
    // hardware_concurrency may return 0, so at least one worker runs.
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> hashes(agents.size());
    std::vector<std::future<void>> running;
    for (std::size_t w = 0; w < workers; ++w) {
        // Worker w hashes indexes w, w+workers, w+2·workers, and so on; with 4 workers and 10
        // agents, worker 1 takes 1, 5 and 9. Each index has exactly one writer, so hashes needs no
        // lock and stays in row order.
        running.push_back(std::async(std::launch::async, [&, w] {
            for (std::size_t i = w; i < agents.size(); i += workers) {
                hashes[i] = HashPassword(agents[i].password);
            }
        }));
    }
    // get waits for every worker and rethrows any exception a worker threw, before hashes is
    // returned.
    for (auto& r : running) r.get();
    return hashes;
}

int Import(Provisioning& p, const std::string& file, AdminIo& io) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AdminError("cannot read " + file);
    // Reads at most kMaxImportBytes + 1 bytes and trims the buffer to what was read, so any file
    // that fills the whole buffer is over the limit.
    std::string text(kMaxImportBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxImportBytes) throw AdminError(file + " is over 16 MiB");
    const ImportRows rows = ReadImportCsv(text);
    // A problem in any row cancels the whole import before any hashing or writing.
    if (!rows.problems.empty()) {
        for (const auto& problem : rows.problems) io.err << file << ": " << problem << "\n";
        io.err << "daduzo-server: nothing was imported\n";
        return 1;
    }
    const std::vector<std::string> hashes = HashAll(rows.agents);
    ImportPlan plan;
    // hashes[i] belongs to rows.agents[i], because HashAll keeps row order.
    for (std::size_t i = 0; i < rows.agents.size(); ++i) {
        plan.agents.push_back({rows.agents[i].line, rows.agents[i].agent, hashes[i]});
    }
    plan.pauses = rows.pauses;
    p.Apply(plan);
    io.out << "imported " << plan.agents.size() << " agents and " << plan.pauses.size()
           << " pause reasons\n";
    return 0;
}

void List(Provisioning& p, std::ostream& out) {
    const Listing listing = p.List();
    for (const auto& a : listing.agents) {
        out << "agent\t" << a.code << "\t" << a.name << "\t" << Joined(a.queues, "|") << "\n";
    }
    for (const auto& r : listing.pauses) out << "pause\t" << r.id << "\t" << r.text << "\n";
}

int Run(Provisioning& p, const AdminCommand& c, AdminIo& io) {
    switch (c.kind) {
        case Kind::kAgentAdd: {
            const auto hash = NewPasswordHash(c.code, io);
            if (!hash) return 1;
            p.AddAgent({c.code, c.name, c.queues}, *hash);
            io.out << "agent " << c.code << " added\n";
            return 0;
        }
        case Kind::kAgentQueues:
            p.SetQueues(c.code, c.queues);
            io.out << "agent " << c.code << " may log into: " << Joined(c.queues, ", ") << "\n";
            return 0;
        case Kind::kAgentPassword: {
            // Checked before prompting, so no password is asked for an agent that does not exist.
            if (!p.HasAgent(c.code)) throw AdminError("no agent " + c.code);
            const auto hash = NewPasswordHash(c.code, io);
            if (!hash) return 1;
            p.SetPassword(c.code, *hash);
            io.out << "agent " << c.code << ": password changed\n";
            return 0;
        }
        case Kind::kAgentRemove:
            p.RemoveAgent(c.code);
            io.out << "agent " << c.code << " removed\n";
            return 0;
        case Kind::kPauseAdd:
            p.AddPause({c.pause_id, c.text});
            io.out << "pause reason " << c.pause_id << " added\n";
            return 0;
        case Kind::kPauseRemove:
            p.RemovePause(c.pause_id);
            io.out << "pause reason " << c.pause_id << " removed\n";
            return 0;
        case Kind::kImport:
            return Import(p, c.file, io);
        case Kind::kList:
            List(p, io.out);
            return 0;
    }
    // Reached only for a kind value that no case handles.
    return 1;
}

}  // namespace

int RunAdminCommand(const std::string& db_path, const AdminCommand& command, AdminIo& io) {
    try {
        // Checked before the database is opened, since opening it as root would create the -wal
        // and -shm files the server could not use.
        if (auto problem = OwnerProblem(db_path)) throw AdminError(*problem);
        sql::Database db = OpenDirectoryDatabase(db_path);
        Provisioning provisioning(db);
        return Run(provisioning, command, io);
    } catch (const std::exception& e) {
        io.err << "daduzo-server: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace daduzo::server
