// A callback's body that throws ends with its cause handed on; nothing leaves
// the callback, not even when ending it throws too.
#include "shell/contained_callback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qm::shell {
namespace {

// The cause handed to the handler depends on what the body throws. bad_alloc gives "out of
// memory"; a filesystem error gives the system message plus "(os error N)", without its own text
// "room"; a non-exception gives "unknown error". The handler's return value becomes the result,
// and the handler is not called when the body returns normally.
TEST(ContainCallback, HandsTheCauseOnAndGivesTheResult) {
    const std::pair<std::string, std::function<int()>> cases[] = {
        {"", [] { return 7; }},
        {"out of memory", []() -> int { throw std::bad_alloc(); }},
        {"cannot create x", []() -> int { throw std::runtime_error("cannot create x"); }},
        {"No such file or directory (os error 2)",
         []() -> int {
             throw std::filesystem::filesystem_error("room", std::make_error_code(std::errc::no_such_file_or_directory));
         }},
        {"unknown error", []() -> int { throw 42; }},
    };
    for (const auto& [cause, body] : cases) {
        // Declared per case, so a handler that was never called leaves it empty.
        std::string heard;
        const int result = contain_callback("a test", body, [&](const std::string& c) {
            heard = c;
            return -1;
        });
        EXPECT_EQ(heard, cause);
        EXPECT_EQ(result, cause.empty() ? 7 : -1) << cause;
    }
}

// When the handler throws as well, nothing escapes, and the result is the default value, nullptr
// for a pointer.
TEST(ContainCallback, EndingThatThrowsGivesTheDefault) {
    const auto fails = [] { throw std::runtime_error("first"); };
    EXPECT_NO_THROW(contain_callback("a test", fails, [](const std::string&) { throw std::runtime_error("second"); }));
    const void* result = contain_callback(
        "a test", []() -> const void* { throw std::bad_alloc(); },
        [](const std::string&) -> const void* { throw std::bad_alloc(); });
    EXPECT_EQ(result, nullptr);
}

}  // namespace
}  // namespace qm::shell
