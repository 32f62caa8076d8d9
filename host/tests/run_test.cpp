#include <gtest/gtest.h>

#include "app/run.h"
#include "assets/table.h"

// A table without index.html cannot make a context: the host must stop before
// any window exists, with its one line and the status the launcher expects.
TEST(RunHost, ExitsWith101WhenTheContextCannotBeBuilt) {
    const kelvora::assets::EmbeddedTable empty{};
    EXPECT_EXIT(kelvora::app::runHost(empty), ::testing::ExitedWithCode(101),
                "^the generated application context failed during its creation: "
                "the embedded file table holds no /index.html\n$");
}
