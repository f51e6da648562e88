#include "file_drop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::host;

TEST(FileDrop, ReadsFilesUpToTheLimitInclusive) {
  QTemporaryDir temp;
  const auto sized = [&](const char* name, qint64 size) {
    QFile file(temp.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));  // sparse: no need to write the bytes
    return file.fileName();
  };
  const auto atLimit = readDroppedFile(sized("64.bin", kMaxDroppedFile));
  ASSERT_TRUE(atLimit.has_value());
  EXPECT_EQ(atLimit->size(), kMaxDroppedFile);
  EXPECT_FALSE(readDroppedFile(sized("65.bin", 65LL * 1024 * 1024)).has_value());
  EXPECT_FALSE(readDroppedFile(temp.filePath("missing.txt")).has_value());
  EXPECT_FALSE(readDroppedFile(temp.path()).has_value());  // a folder
  EXPECT_EQ(readDroppedFile(sized("empty.txt", 0)), QByteArray());
}
