// The hand-off bytes a peer sends to a running finder. Any bytes, arriving in pieces of any
// lengths, give the same messages as when they arrive at once, each exactly the bytes sent for
// it, a scan path never holding a NUL (the system would read a shorter path); after bytes no
// second start sends, nothing more is read. Messages a second start sends arrive as sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "fuzz/check.hpp"
#include "platform/qt/single_instance.hpp"

namespace {

using kit::HandOffMessage;
using kit::HandOffRead;

struct Decoded {
  std::vector<HandOffMessage> messages;
  HandOffRead end = HandOffRead::kNeedMore;
  qsizetype left = 0;  // bytes received but not taken
};

Decoded Decode(const QByteArray& stream, const std::vector<qsizetype>& pieces) {
  Decoded decoded;
  QByteArray received;
  qsizetype at = 0;
  auto take = [&] {
    HandOffMessage message;
    while ((decoded.end = kit::TakeHandOffMessage(received, message)) == HandOffRead::kMessage) {
      decoded.messages.push_back(message);
    }
  };
  for (qsizetype piece : pieces) {
    if (decoded.end == HandOffRead::kMalformed) break;
    received += stream.mid(at, piece);
    at += std::min(piece, stream.size() - at);
    take();
  }
  if (decoded.end != HandOffRead::kMalformed) {
    received += stream.mid(at);
    take();
  }
  decoded.left = received.size();
  return decoded;
}

void CheckAgainstStream(const QByteArray& stream, const Decoded& decoded) {
  qsizetype at = 0;
  for (const HandOffMessage& message : decoded.messages) {
    const QByteArray bytes = kit::EncodeHandOffMessage(message);
    FUZZ_CHECK(stream.mid(at, bytes.size()) == bytes);
    FUZZ_CHECK(message.number != kit::kScanPathMessage || !message.text.contains('\0'));
    at += bytes.size();
  }
  if (decoded.end == HandOffRead::kNeedMore) {
    FUZZ_CHECK(decoded.left == stream.size() - at);
    // What is left is less than a message: a header announcing more text than follows.
    const QByteArray rest = stream.mid(at);
    if (rest.size() >= 8) {
      uint32_t length;
      __builtin_memcpy(&length, rest.constData() + 4, 4);
      FUZZ_CHECK(rest.size() - 8 < static_cast<qsizetype>(length));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<qsizetype> pieces(input.ConsumeIntegralInRange(0, 12));
  for (qsizetype& piece : pieces) piece = input.ConsumeIntegralInRange<qsizetype>(0, 64);

  QByteArray stream;
  std::vector<HandOffMessage> sent;
  if (input.ConsumeBool()) {
    // Whatever a peer sends.
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    stream = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  } else {
    // What a second start sends: numbered messages, paths of any bytes but NUL.
    while (input.remaining_bytes() > 0) {
      HandOffMessage message;
      message.number = input.ConsumeBool() ? kit::kScanPathMessage : input.ConsumeIntegral<uint32_t>();
      const std::string text = input.ConsumeRandomLengthString(200);
      message.text = QByteArray::fromStdString(text);
      if (message.number == kit::kScanPathMessage) message.text.replace('\0', "/");
      sent.push_back(message);
      stream += kit::EncodeHandOffMessage(message);
    }
  }

  const Decoded at_once = Decode(stream, {});
  const Decoded in_pieces = Decode(stream, pieces);
  CheckAgainstStream(stream, at_once);
  FUZZ_CHECK(in_pieces.end == at_once.end && in_pieces.messages.size() == at_once.messages.size());
  for (size_t i = 0; i < at_once.messages.size(); ++i) {
    FUZZ_CHECK(in_pieces.messages[i].number == at_once.messages[i].number);
    FUZZ_CHECK(in_pieces.messages[i].text == at_once.messages[i].text);
  }
  if (!sent.empty()) {
    FUZZ_CHECK(at_once.end == HandOffRead::kNeedMore && at_once.left == 0);
    FUZZ_CHECK(at_once.messages.size() == sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      FUZZ_CHECK(at_once.messages[i].number == sent[i].number && at_once.messages[i].text == sent[i].text);
    }
  }
  return 0;
}
