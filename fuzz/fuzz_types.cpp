// Content classification of arbitrary heads: the image test and the type
// lookup from every starting entry of the table walk.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz.h"
#include "media_dimension.h"
#include "media_ratio.h"
#include "media_types.h"

namespace {

bool at(const picsift::Head& head, std::size_t pos, std::string_view bytes) {
  return std::memcmp(head.data() + pos, bytes.data(), bytes.size()) == 0;
}

// The image signatures, written out on their own.
bool referenceIsImage(const picsift::Head& h) {
  using namespace std::string_view_literals;
  const bool tiff = at(h, 0, "II*\0"sv) || at(h, 0, "MM\0*"sv);
  return at(h, 0, "\xFF\xD8\xFF"sv) || at(h, 0, "\x89PNG"sv) || at(h, 0, "GIF"sv) ||
         at(h, 8, "WEBP"sv) || tiff || at(h, 0, "BM"sv) || at(h, 0, "II\xBC"sv) ||
         at(h, 0, "8BPS"sv) || at(h, 0, "\0\0\x01\0"sv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A head is always the full 262 bytes; what the input lacks reads as zero.
  picsift::Head head{};
  std::memcpy(head.data(), data, size < head.size() ? size : head.size());

  const bool image = picsift::KindSet(head).isImage();
  const std::size_t count = picsift::kindCount();
  bool anyImage = false;
  for (std::size_t i = 0; i < count; ++i) {
    picsift::FileKind kind = picsift::entryKind(i);
    fuzz::check(!kind.word.empty() && kind.word.size() <= 6 && kind.word != "unknown", "word");
    fuzz::check(!kind.mime.empty() && kind.mime.size() <= 73, "MIME string");
    anyImage = anyImage || (picsift::entryFits(head, i) && picsift::entryIsImage(i));
  }
  fuzz::check(image == anyImage, "image test and the image entries disagree");
  fuzz::check(image == referenceIsImage(head), "image test and the signatures disagree");

  // Each walk returns the first entry that fits, counting from its start.
  for (std::size_t start = 0; start < count; ++start) {
    picsift::FileKind expected{"unknown", ""};
    for (std::size_t step = 0; step < count; ++step) {
      std::size_t i = (start + step) % count;
      if (picsift::entryFits(head, i)) {
        expected = picsift::entryKind(i);
        break;
      }
    }
    picsift::FileKind kind = picsift::KindSet(head).draw(start);
    fuzz::check(kind.word == expected.word && kind.mime == expected.mime, "walk result");
  }

  // Starts beyond the table wrap around.
  std::size_t far = 0;
  std::memcpy(&far, head.data(), sizeof far);
  picsift::FileKind wrapped = picsift::KindSet(head).draw(far);
  picsift::FileKind same = picsift::KindSet(head).draw(far % count);
  fuzz::check(wrapped.word == same.word && wrapped.mime == same.mime, "start taken modulo");
  return 0;
}
