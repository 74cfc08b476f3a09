// Language-level tests of the byte, path and file values: every action and
// native defined from the boot code's own specs (boot/natives.zef, as the
// executable carries it) over the typesets they name, then source text
// evaluated as the console shows it. A scratch directory made with mkdtemp
// holds the files the tests write; it is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "boot/names.h"
#include "boot/sources.h"
#include "tests/unit/language_support.h"

namespace zef::test_support {

inline void define_boot_specs() {
    static bool done = false;
    if (done) return;
    done = true;
    permanent_definitions permanent;
    define_language();
    std::string_view text;
    for (uint32_t i = 0; i < boot::SOURCE_COUNT; i++)
        if (std::string_view(boot::SOURCES[i].name) == "boot/natives.zef") text = boot::SOURCES[i].text;
    ASSERT_FALSE(text.empty());
    cell code = load_source(std::string(text).c_str());
    for (int32_t i = 2; i + 2 < block::zs_length(&code); i++) {
        cell* c = block::zs_abs_at(&code, uint32_t(i));
        if (type_of(c) != TYPE_SET_WORD || type_of(c + 1) != TYPE_ISSUE) continue;
        std::string kind = symbol::c_text(c[1].data2);
        const char* name = symbol::c_text(c->data2);
        cell spec = c[2];
        cell value;
        if (kind == "action") value = action_of(boot::action_number(name), spec);
        else if (kind == "native") value = native_of(boot::native_number(name), spec);
        else continue;
        set_global(name, value);
    }
    set_global("=", op_of(global_value("equal?")));
    set_global("==", op_of(global_value("strict-equal?")));
    set_global("<>", op_of(global_value("not-equal?")));
    set_global("<", op_of(global_value("lesser?")));
    set_global(">", op_of(global_value("greater?")));
}

inline std::string run_zef(const std::string& text) {
    define_boot_specs();
    return run(text.c_str());
}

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
