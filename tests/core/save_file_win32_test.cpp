// The whole-file save's Windows form: a target that another program holds without letting it be
// replaced (no FILE_SHARE_DELETE) makes MoveFileExW fail; the reason comes back, the old file is
// untouched and the temporary file is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/save_file.h"

namespace nivo {
namespace {

TEST(SaveFileWindows, ATargetHeldByAnotherProgramStaysAsItWasAndNothingIsLeftBeside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Jürgen.txt"));
    ASSERT_EQ(saveWholeFile(path, "old"), std::nullopt);
    HANDLE held = ::CreateFileW(path.toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::optional<QString> failed = saveWholeFile(path, "new");
    ::CloseHandle(held);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Jürgen.txt")});
}

}  // namespace
}  // namespace nivo
