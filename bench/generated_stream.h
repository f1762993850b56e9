/*
 * Runs gen_ami_stream.py to make a benchmark's input file under DADUZO_BENCH_DATA and returns its
 * path or its whole contents. Generate reads through GeneratedFile, so a file already present
 * under that name is reused whatever `args` are passed.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Declared so that posix_spawnp can hand this process's own environment to python3.
extern char** environ;

namespace daduzo::bench {

// The file gen_ami_stream.py writes for `args`, generated on first use into
// the build directory under `name`.
inline std::filesystem::path GeneratedFile(const std::vector<std::string>& args,
                                           const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(DADUZO_BENCH_DATA) / name;
    if (!fs::exists(file)) {
        std::vector<std::string> argv = {"python3", DADUZO_BENCH_SOURCE "/gen_ami_stream.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The script writes to name.part, which is renamed only after an exit status of 0. A
        // failed or interrupted run therefore leaves nothing under the final name, and the next
        // call generates the file again.
        argv.push_back(file.string() + ".part");
        std::vector<char*> cargv;
        // cargv points into the strings held by argv, so argv must stay unchanged until the spawn
        // has returned.
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "python3", nullptr, nullptr, cargv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("gen_ami_stream.py failed for " + name);
        }
        fs::rename(file.string() + ".part", file);
    }
    return file;
}

// Its bytes.
inline std::string Generate(const std::vector<std::string>& args, const std::string& name) {
    std::ifstream in(GeneratedFile(args, name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace daduzo::bench
