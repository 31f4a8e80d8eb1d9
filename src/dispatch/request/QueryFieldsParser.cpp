#include "dispatch/request/QueryFieldsParser.h"

#include <iconv.h>

#include <cerrno>

#include <array>
#include <optional>
#include <type_traits>

#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::ToLowerAscii;
using text::EqualsIgnoreCase;
using text::DecodeUtf8;
using text::AppendUtf8;
using text::kReplacementCharacter;

namespace {

// windows-1252 differs from iso-8859-1 only in 0x80..0x9F; 0 marks the five
// bytes it leaves undefined.
constexpr std::array<char32_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static_assert(std::is_same_v<iconv_t, void*>, "TConverterOpen spells iconv_t as void*");

enum class ECharset { Utf8, Latin1, Windows1252, Ascii, Converted };

// A conversion from a charset that the C library's iconv knows to UTF-8.
class TIconvToUtf8 {
 public:
  TIconvToUtf8(const std::string& charset, TConverterOpen open) : handle_(open("UTF-8", charset.c_str())) {}
  ~TIconvToUtf8() {
    if (Valid()) ::iconv_close(handle_);
  }
  TIconvToUtf8(const TIconvToUtf8&) = delete;
  TIconvToUtf8& operator=(const TIconvToUtf8&) = delete;

  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the UTF-8 form of `bytes`; a byte that starts no valid sequence,
  // and a sequence cut off at the end, become U+FFFD.
  void Append(std::string_view bytes, std::string& out) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state per run
    std::string buffer(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char* outPos = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = ::iconv(handle_, &in, &inLeft, &outPos, &outLeft);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;  // before append can change errno
      out.append(buffer.data(), buffer.size() - outLeft);
      if (error == 0) break;
      if (error == E2BIG) continue;
      AppendUtf8(out, kReplacementCharacter);
      if (error != EILSEQ) break;  // EINVAL: cut off at the end
      ++in;                        // EILSEQ: skip the byte
      --inLeft;
    }
  }

 private:
  iconv_t handle_;
};

ECharset CharsetFromName(std::string_view name) {
  if (name.empty() || name == "utf-8" || name == "utf8") return ECharset::Utf8;
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1" ||
      name == "l1")
    return ECharset::Latin1;
  if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") return ECharset::Windows1252;
  if (name == "us-ascii" || name == "ascii") return ECharset::Ascii;
  // Any other charset that iconv knows; one it does not know reads as UTF-8.
  return ECharset::Converted;
}

// The value of `digits` hex digits at text[pos], or nullopt when any is not
// a hex digit or the text ends first.
std::optional<unsigned> HexNumber(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto digit = text::HexDigitValue(text[pos + i]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return value;
}

// The charset of one request's fields. An iconv converter is opened at the
// first bytes that need it and serves every later piece: opening one costs
// far more than converting a short piece.
class TFieldCharset {
 public:
  TFieldCharset(std::string_view name, TConverterOpen open)
      : charset_(CharsetFromName(name)), name_(name), open_(open) {}
  TFieldCharset(const TFieldCharset&) = delete;
  TFieldCharset& operator=(const TFieldCharset&) = delete;

  // Appends the UTF-8 form of `bytes`.
  void AppendDecoded(std::string_view bytes, std::string& out) {
    if (charset_ == ECharset::Converted && !converter_) {
      converter_.emplace(name_, open_);
      if (!converter_->Valid()) charset_ = ECharset::Utf8;  // a charset iconv does not know
    }
    if (charset_ == ECharset::Utf8) {
      for (char32_t codePoint : DecodeUtf8(bytes)) AppendUtf8(out, codePoint);
    } else if (charset_ == ECharset::Converted) {
      converter_->Append(bytes, out);
    } else {
      for (char c : bytes) AppendUtf8(out, SingleByteCodePoint(static_cast<unsigned char>(c)));
    }
  }

 private:
  char32_t SingleByteCodePoint(unsigned char byte) const {
    if (byte < 0x80) return byte;
    switch (charset_) {
      case ECharset::Ascii:
        return kReplacementCharacter;
      case ECharset::Windows1252:
        if (byte < 0xA0) {
          const char32_t mapped = kWindows1252High[byte - 0x80];
          // Browsers pass the five undefined bytes through as C1 controls.
          return mapped != 0 ? mapped : byte;
        }
        return byte;
      default:
        return byte;
    }
  }

  ECharset charset_;
  std::string name_;
  TConverterOpen open_;
  std::optional<TIconvToUtf8> converter_;
};

// Gathers the decoded output of one piece: raw bytes (decoded in the charset
// when a run ends) interleaved with UTF-16 code units from "%u" escapes.
class TPieceDecoder {
 public:
  explicit TPieceDecoder(TFieldCharset& charset) : charset_(charset) {}

  void AddByte(unsigned char byte) {
    FlushSurrogate();
    bytes_.push_back(static_cast<char>(byte));
  }

  void AddCodeUnit(char16_t unit) {
    FlushBytes();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      FlushSurrogate();
      pendingHigh_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (pendingHigh_ != 0) {
        AppendUtf8(out_, 0x10000 + ((static_cast<char32_t>(pendingHigh_) - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh_ = 0;
      } else {
        AppendUtf8(out_, kReplacementCharacter);
      }
    } else {
      FlushSurrogate();
      AppendUtf8(out_, unit);
    }
  }

  std::string Finish() {
    FlushBytes();
    FlushSurrogate();
    return std::move(out_);
  }

 private:
  void FlushSurrogate() {
    if (pendingHigh_ != 0) AppendUtf8(out_, kReplacementCharacter);
    pendingHigh_ = 0;
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    charset_.AppendDecoded(bytes_, out_);
    bytes_.clear();
  }

  TFieldCharset& charset_;
  std::string bytes_;
  std::string out_;
  char16_t pendingHigh_ = 0;
};

}  // namespace

std::string CharsetOf(std::string_view contentType) {
  std::size_t semicolon = contentType.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = contentType.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = text::TrimSpaces(rest.substr(0, next));
    const std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos && EqualsIgnoreCase(text::TrimSpaces(parameter.substr(0, eq)), "charset")) {
      std::string_view value = text::TrimSpaces(parameter.substr(eq + 1));
      return ToLowerAscii(text::TrimSpaces(text::Unquoted(value)));
    }
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return {};
}

namespace {

std::string DecodePiece(std::string_view piece, TFieldCharset& charset) {
  TPieceDecoder decoder(charset);
  std::size_t i = 0;
  while (i < piece.size()) {
    const char c = piece[i];
    if (c == '+') {
      decoder.AddByte(' ');
      ++i;
    } else if (c != '%') {
      decoder.AddByte(static_cast<unsigned char>(c));
      ++i;
    } else if (i + 1 < piece.size() && piece[i + 1] == 'u') {
      // "%u" and four hex digits; an invalid escape loses all six characters.
      if (const auto unit = HexNumber(piece, i + 2, 4)) decoder.AddCodeUnit(static_cast<char16_t>(*unit));
      i += 6;
    } else {
      // "%" and two hex digits; an invalid escape loses all three characters.
      if (const auto byte = HexNumber(piece, i + 1, 2)) decoder.AddByte(static_cast<unsigned char>(*byte));
      i += 3;
    }
  }
  return decoder.Finish();
}

}  // namespace

std::string DecodeQueryPiece(std::string_view piece, std::string_view charset) {
  TFieldCharset fieldCharset(charset, ::iconv_open);
  return DecodePiece(piece, fieldCharset);
}

void ParseQueryFields(std::string_view query, std::string_view body, std::string_view contentType,
                      web::TQueryFields& fields) {
  ParseQueryFields(query, body, contentType, fields, ::iconv_open);
}

void ParseQueryFields(std::string_view query, std::string_view body, std::string_view contentType,
                      web::TQueryFields& fields, TConverterOpen openConverter) {
  TFieldCharset charset(CharsetOf(contentType), openConverter);
  const auto addPieces = [&](std::string_view text) {
    if (text.empty()) return;
    std::size_t start = 0;
    while (true) {
      const std::size_t amp = text.find('&', start);
      fields.Add(DecodePiece(text.substr(start, amp - start), charset));
      if (amp == std::string_view::npos) break;
      start = amp + 1;
    }
  };
  if (EqualsIgnoreCase(text::MediaTypeOf(contentType), "application/x-www-form-urlencoded")) addPieces(body);
  addPieces(query);
}

}  // namespace vintrel::dispatch
