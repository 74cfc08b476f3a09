// Language-level tests of the byte, path and file values: every action and
// native defined as the language cases define them (from the rows the boot
// code is held to), then source text evaluated as the console shows it. A scratch directory made with mkdtemp
// holds the files the tests write; it is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/language_support.h"

namespace zef::test_support {

inline std::string run_zef(const std::string& text) { return run(text.c_str()); }

// Cases run over the boot code's actions and natives.
class boot_script_test : public script_test {
protected:
    void check(std::initializer_list<script_case> cases) {
        for (const script_case& c : cases) EXPECT_EQ(run_zef(c.source), c.shown) << c.source;
    }
};

// A fresh directory for one test, the process's current directory while
// the test runs.
class scratch_dir {
public:
    scratch_dir() {
        char pattern[] = "/tmp/zef-files-XXXXXX";
        path_ = mkdtemp(pattern);
        char here[4096];
        previous_ = getcwd(here, sizeof here) ? here : "/";
        EXPECT_EQ(chdir(path_.c_str()), 0);
    }
    ~scratch_dir() {
        (void)!chdir(previous_.c_str());
        nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& path() const { return path_; }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static int remove_entry(const char* p, const struct stat*, int, struct FTW*) {
        return ::remove(p);
    }
    std::string path_;
    std::string previous_;
};

}  // namespace zef::test_support
