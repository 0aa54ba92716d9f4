// The whole-file save on the real file system: a file replaced whole, in a folder with a
// non-ASCII name ("Jürgen"); a save that cannot be done leaves the old file and nothing beside.
#include "core/save_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/file_contents.h"

namespace nivo {
namespace {

class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Jürgen")));
        folder_ = dir_.filePath(QStringLiteral("Jürgen"));
    }
    [[nodiscard]] QStringList filesInFolder() const {
        return QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(SaveFileTest, AFileIsWrittenAndReplacedWholeUnderANonAsciiName) {
    const QString path = folder_ + QStringLiteral("/Bericht °C.txt");
    ASSERT_EQ(saveWholeFile(path, "first"), std::nullopt);
    EXPECT_EQ(test::fileContents(path), "first");
    ASSERT_EQ(saveWholeFile(path, "W/m\xC2\xB2 second"), std::nullopt);
    EXPECT_EQ(test::fileContents(path), "W/m\xC2\xB2 second");
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("Bericht °C.txt")});
}

TEST_F(SaveFileTest, AFolderThatIsNotThereIsAReasonAndLeavesNothing) {
    const QString path = folder_ + QStringLiteral("/missing/report.txt");
    const std::optional<QString> failed = saveWholeFile(path, "bytes");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(SaveFileTest, CheckingAFolderLeavesTheFileThereAsItWas) {
    const QString path = folder_ + QStringLiteral("/report.txt");
    ASSERT_EQ(saveWholeFile(path, "kept"), std::nullopt);
    EXPECT_EQ(checkWritable(path), std::nullopt);
    EXPECT_EQ(test::fileContents(path), "kept");
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("report.txt")});
}

}  // namespace
}  // namespace nivo
