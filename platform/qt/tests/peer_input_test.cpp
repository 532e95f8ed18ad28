// What a peer sends: the hand-off bytes of a second start and the URI list of a drop.
#include <gtest/gtest.h>

#include <QMimeData>

#include "platform/qt/dropped_paths.hpp"
#include "platform/qt/single_instance.hpp"

namespace kit {
namespace {

std::vector<std::string> Dropped(const char* uri_list) {
  QMimeData data;
  data.setData(QStringLiteral("text/uri-list"), QByteArray(uri_list));
  return DroppedPaths(data);
}

TEST(DroppedPaths, AreTheLocalPathsOfTheListAsBytes) {
  struct Case {
    const char* uri_list;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"file:///tmp/a%20b\r\nfile:///home/%D0%B4\r\n", {"/tmp/a b", "/home/\xD0\xB4"}},
      {"# a comment\r\nfile:///x\r\nhttps://example.org/y\r\n", {"/x"}},
      {"file://localhost/z\r\nfile://LOCALHOST/w", {"/z", "/w"}},
      // A name that is not UTF-8 keeps its bytes, rather than becoming U+FFFD (a different file).
      {"file:///tmp/%C3%28%FF", {"/tmp/\xC3(\xFF"}},
      // Another machine's file, a relative or empty path, and a NUL (the system would read
      // "/tmp/a", which was not sent) name no file here.
      {"file://otherhost/etc\r\nfile:tmp/rel\r\nfile:\r\nfile:///tmp/a%00b\r\nfile:///ok", {"/ok"}},
      {"file:///a%2e%2e/%25ZZ", {"/a../%ZZ"}},
      // A host label over 63 characters makes the URL invalid; Qt still answers "//a" for its path.
      {"file://localhost0123456789012345678901234567890123456789012345678901234567890123456789//a\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Dropped(c.uri_list), c.paths) << c.uri_list;
}

TEST(HandOffMessages, ArriveWholeWhateverTheChunks) {
  const std::vector<HandOffMessage> sent = {{kBeginBatchMessage, {}},
                                            {kScanPathMessage, "/a path/\xFF"},
                                            {7, QByteArray("x\0y", 3)},
                                            {kFinishBatchMessage, {}}};
  QByteArray stream;
  for (const HandOffMessage& m : sent) stream += EncodeHandOffMessage(m);
  for (qsizetype chunk : {qsizetype{1}, qsizetype{3}, qsizetype{8}, stream.size()}) {
    QByteArray received;
    std::vector<HandOffMessage> got;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
      received += stream.mid(at, chunk);
      HandOffMessage m;
      while (TakeHandOffMessage(received, m) == HandOffRead::kMessage) got.push_back(m);
    }
    ASSERT_EQ(got.size(), sent.size()) << chunk;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].number, sent[i].number);
      EXPECT_EQ(got[i].text, sent[i].text);
    }
    EXPECT_TRUE(received.isEmpty());
  }
}

TEST(HandOffMessages, BytesNoSecondStartSendsAreMalformed) {
  QByteArray huge = EncodeHandOffMessage({kScanPathMessage, {}});
  huge[4] = 1, huge[5] = 0, huge[6] = 0x10;  // a text of 1 MiB + 1 bytes, announced
  QByteArray nul = EncodeHandOffMessage({kScanPathMessage, QByteArray("/tmp\0/x", 7)});
  QByteArray partial = EncodeHandOffMessage({kScanPathMessage, "/tmp"}).left(10);
  HandOffMessage m;
  EXPECT_EQ(TakeHandOffMessage(huge, m), HandOffRead::kMalformed);
  EXPECT_EQ(TakeHandOffMessage(nul, m), HandOffRead::kMalformed);
  EXPECT_EQ(TakeHandOffMessage(partial, m), HandOffRead::kNeedMore);
  EXPECT_EQ(partial.size(), 10);
}

}  // namespace
}  // namespace kit
