#pragma once

// A very small test harness for the Qt-free camera library tests: named cases, checks that
// report the file, line, compared values and the current table row, and a runner that takes an
// optional name filter as its first argument.

#include <exception>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace minitest {

struct Case
{
    const char *name;
    std::function<void()> body;
};

inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

struct Register
{
    Register(const char *name, std::function<void()> body) { cases().push_back({name, body}); }
};

struct Failure
{
    std::string text;
};

inline std::string &currentRow()
{
    static std::string row;
    return row;
}

// Names the table row being checked until the next ROW (or the end of the case).
#define ROW(name) (minitest::currentRow() = (name))

template <typename T> std::string show(const T &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string where(const char *file, int line)
{
    std::string text = std::string(file) + ":" + std::to_string(line);
    if (!currentRow().empty())
        text += " [row " + currentRow() + "]";
    return text;
}

#define CHECK(condition) \
    do { \
        if (!(condition)) \
            throw minitest::Failure{minitest::where(__FILE__, __LINE__) + ": " #condition}; \
    } while (0)

#define CHECK_EQ(actual, expected) \
    do { \
        const auto a_ = (actual); \
        const auto e_ = (expected); \
        if (!(a_ == e_)) \
            throw minitest::Failure{minitest::where(__FILE__, __LINE__) + ": " #actual " is " \
                                    + minitest::show(a_) + ", expected " + minitest::show(e_)}; \
    } while (0)

#define TEST_CASE(name) \
    static void name(); \
    static minitest::Register register_##name(#name, name); \
    static void name()

inline int runAll(int argc, char **argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    int failed = 0;
    int run = 0;
    for (const Case &test : cases()) {
        if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos)
            continue;
        ++run;
        currentRow().clear();
        std::cerr << "RUN  " << test.name << std::endl;
        try {
            test.body();
            std::cerr << "PASS " << test.name << std::endl;
        } catch (const Failure &failure) {
            ++failed;
            std::cerr << "FAIL " << test.name << ": " << failure.text << std::endl;
        } catch (const std::exception &e) {
            ++failed;
            std::cerr << "FAIL " << test.name << ": exception " << e.what() << std::endl;
        }
    }
    std::cerr << run - failed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 && run > 0 ? 0 : 1;
}

} // namespace minitest
