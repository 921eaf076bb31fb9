/*
 * Checks the platform UUID type. Fresh values must be random version-4 identifiers with the RFC
 * 4122 variant bits, and none may repeat. A value built from bytes must format as uppercase
 * hyphenated hex and rebuild equal from its own bytes. A child process after fork must not produce
 * the parent's next identifier.
 */
#include <Platform/UUID.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <unordered_set>

TEST(UUID, RandomVersionFourAndUnique) {
    std::unordered_set<Platform::UUID> seen;
    for (int i = 0; i < 20000; ++i) {
        const Platform::UUID id;
        EXPECT_EQ(id.version(), 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80); // RFC 4122 variant
        // insert reports false in second for a duplicate, so any repeat among the 20000
        // identifiers fails the test.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(UUID, StringForm) {
    const Platform::UUID fixed({0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A, 0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E, 0x6E,
                                0x5F});
    EXPECT_EQ(fixed.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(fixed, Platform::UUID(fixed.bytes()));
    EXPECT_TRUE(std::regex_match(Platform::UUID().uuidString(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
}

TEST(UUID, ForkedChildDoesNotRepeatItsParent) {
    (void)Platform::UUID(); // the parent's pool now holds unused random bytes
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Platform::UUID id;
        const ssize_t written = write(fds[1], id.bytes().data(), id.bytes().size());
        // _exit leaves the child without running the forked copy of the test harness's teardown;
        // the status is 0 only when all 16 bytes went into the pipe.
        _exit(written == 16 ? 0 : 1);
    }
    close(fds[1]);
    Platform::UUID::Bytes fromChild{};
    ASSERT_EQ(read(fds[0], fromChild.data(), fromChild.size()), 16);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The parent draws its next identifier only after the fork. It must differ from the child's,
    // although both processes held the same leftover random bytes.
    EXPECT_NE(Platform::UUID(fromChild), Platform::UUID());
}
