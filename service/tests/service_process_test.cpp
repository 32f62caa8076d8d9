// How the tests start a service command of their own: a start that wine drops before the program
// runs is made again, and every other end is reported as it is.
#include "test_support.h"

#include <fstream>

#include "domain/crypto.h"

namespace kelvora::testing {
namespace {

class ServiceProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(crypto::init());
        dir = std::filesystem::temp_directory_path() / crypto::randomId("kelvora-process-test-");
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A stand-in command: each start adds a line to `starts`; starts before the `goodFrom`th end
    // with `failure`, the later ones go on with `success` (shell commands).
    std::vector<std::string> standIn(int goodFrom, const std::string& failure, const std::string& success) const {
        const std::string starts = (dir / "starts").string();
        const std::string script = "echo start >> '" + starts + "'; if [ $(wc -l < '" + starts + "') -lt " +
                                   std::to_string(goodFrom) + " ]; then " + failure + "; fi; " + success;
        return {"/bin/sh", "-c", script, "kelvora-service.exe"};
    }

    // A stand-in for the service, which announces a port and waits once its start is good.
    std::vector<std::string> service(int goodFrom, const std::string& failure) const {
        return standIn(goodFrom, failure, "echo 'kelvora-service: listening on http://127.0.0.1:4321' >&2; exec sleep 30");
    }

    int starts() const {
        std::ifstream in(dir / "starts");
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    std::filesystem::path dir;
};

TEST_F(ServiceProcessTest, AStartWineDropsIsMadeAgainTwiceAtMost) {
    struct Case {
        const char* name;
        int goodFrom;
        int port;
        int starts;
    };
    for (const Case c : {Case{"dropped once", 2, 4321, 2}, Case{"dropped twice", 3, 4321, 3},
                         Case{"dropped every time", 100, -1, 3}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "starts");
        ServiceProcess process(service(c.goodFrom, "exit 1"), dir / "output.txt", true);
        EXPECT_EQ(process.waitListening(20000), c.port);
        EXPECT_EQ(starts(), c.starts);
    }
}

TEST_F(ServiceProcessTest, EveryOtherEndIsReportedAsItIs) {
    struct Case {
        const char* name;
        std::string failure;
        bool underWine;
    };
    const std::vector<Case> cases = {
        {"the service said why", "echo 'kelvora-service: cannot listen on 127.0.0.1:4321' >&2; exit 1", true},
        {"another exit code", "exit 2", true},
        {"after running a while", "sleep 3; exit 1", true},
        {"not under wine", "exit 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "starts");
        ServiceProcess process(service(2, c.failure), dir / "output.txt", c.underWine);
        EXPECT_EQ(process.waitListening(20000), -1);
        EXPECT_EQ(starts(), 1);
    }
}

TEST_F(ServiceProcessTest, ACommandWineDropsIsRunAgain) {
    ServiceCommand command;
    command.words = standIn(2, "exit 1", "echo 'Database OK'");
    command.windows = true;
    const CommandResult result = command.run({}, dir / "command.txt");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "Database OK\n");
    EXPECT_EQ(starts(), 2);
}

}  // namespace
}  // namespace kelvora::testing
