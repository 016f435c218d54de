#include "input_stages.h"

#include <cerrno>
#include <cstring>

#include <iconv.h>

#include "line_ends.h"
#include "read/reader_parser.h"

namespace {

// ---- Conversion to UTF-8 ---------------------------------------------------

// Encodings whose byte-order mark announces them. The longer marks come
// first: FF FE also starts the UTF-32LE mark.
struct ByteOrderMark {
  unsigned char bytes[4];
  size_t length;
  const char *encoding;
};
const ByteOrderMark byte_order_marks[] = {
    {{0xFF, 0xFE, 0x00, 0x00}, 4, "UTF-32LE"},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, "UTF-32BE"},
    {{0xFF, 0xFE, 0, 0}, 2, "UTF-16LE"},
    {{0xFE, 0xFF, 0, 0}, 2, "UTF-16BE"},
};

// The system's iconv, which is the one R uses on this platform. False when
// it does not know the encoding.
bool open_conversion(Transcoder *t) {
  iconv_t conversion = iconv_open("UTF-8", t->encoding);
  if (conversion == (iconv_t)-1) return false;
  t->iconv = (void *)conversion;
  return true;
}

// Reads the first bytes; a byte-order mark there sets the encoding when
// none was given. The bytes stay to be handed on (or converted) first.
void start_transcoder(Transcoder *t) {
  t->started = 1;
  if (t->encoding == nullptr) {
    while (t->head_end < sizeof t->head) {
      size_t n =
          t->from.read(t->head + t->head_end, 1, sizeof t->head - t->head_end, t->from.stream);
      if (n == 0) break;
      t->head_end += n;
    }
    for (const ByteOrderMark &mark : byte_order_marks) {
      if (t->head_end >= mark.length && memcmp(t->head, mark.bytes, mark.length) == 0) {
        t->encoding = mark.encoding;
        break;
      }
    }
    if (t->encoding == nullptr) return;  // UTF-8 after all: hand the bytes on as they are
  }
  // A mark names an encoding iconv always knows.
  if (!open_conversion(t)) {
    t->failed = 1;
    return;
  }
  memcpy(t->raw, t->head + t->head_begin, t->head_end - t->head_begin);
  t->raw_begin = 0;
  t->raw_end = t->head_end - t->head_begin;
  t->head_begin = t->head_end = 0;
}

// Moves the unconverted bytes to the front and reads more behind them.
// Returns false when the source has ended.
bool refill(Transcoder *t) {
  size_t kept = t->raw_end - t->raw_begin;
  memmove(t->raw, t->raw + t->raw_begin, kept);
  t->raw_begin = 0;
  t->raw_end = kept;
  if (t->source_ended) return false;
  size_t n = t->from.read(t->raw + kept, 1, READ_SLICE_BYTES - kept, t->from.stream);
  if (n == 0) t->source_ended = 1;
  t->raw_end += n;
  return n != 0;
}

// Converts into out[0, room); returns the bytes produced. A character that
// does not fit the room is left for the next call (the caller gives room
// for one at least).
size_t convert(Transcoder *t, unsigned char *out, size_t room) {
  char *next = (char *)out;
  size_t out_left = room;
  while (out_left > 0 && !t->failed) {
    if (t->raw_begin == t->raw_end && !refill(t)) {
      iconv((iconv_t)t->iconv, nullptr, nullptr, &next, &out_left);  // end any shift state
      break;
    }
    char *in = (char *)t->raw + t->raw_begin;
    size_t in_left = t->raw_end - t->raw_begin;
    size_t done = iconv((iconv_t)t->iconv, &in, &in_left, &next, &out_left);
    t->raw_begin = t->raw_end - in_left;
    if (done != (size_t)-1) continue;
    if (errno == E2BIG) break;
    // A character cut at the end of the bytes read so far: read on, unless
    // the input ends inside it.
    if (errno == EINVAL && refill(t)) continue;
    t->failed = 1;
  }
  return room - out_left;
}

// Keeps track of the current line's start and its delimiters, so that a
// bad byte can be placed at a row and column.
void note_produced(Transcoder *t, const unsigned char *bytes, size_t n) {
  if (n == 0) return;
  size_t i = n;
  while (i > 0 && bytes[i - 1] != '\n' && bytes[i - 1] != '\r') i--;
  size_t tail_from = i;
  if (i > 0) {
    t->line_start = t->produced + i;
    t->line_delimiters = 0;
  } else if (t->last_byte == '\r' && bytes[0] == '\n') {
    t->line_start = t->produced + 1;  // the LF of a CR LF cut between reads
    tail_from = 1;
  }
  for (size_t k = tail_from; k < n; k++) t->line_delimiters += bytes[k] == t->delimiter;
  t->produced += n;
  t->last_byte = bytes[n - 1];
}

// `head` holds bytes not yet handed on: the first bytes, read to look for a
// byte-order mark, when the input turns out to be UTF-8; or the rest of a
// converted character that did not fit a small room. They come first.
size_t hand_on_held(Transcoder *t, unsigned char *dest, size_t room) {
  size_t held = t->head_end - t->head_begin;
  size_t n = held < room ? held : room;
  memcpy(dest, t->head + t->head_begin, n);
  t->head_begin += n;
  return n;
}

size_t transcoder_read(void *dest, size_t size, size_t count, void *stream) {
  Transcoder *t = (Transcoder *)stream;
  size_t room = size * read_slice_count(size, count);
  if (room == 0) return 0;
  if (!t->started) start_transcoder(t);
  unsigned char *out = (unsigned char *)dest;
  size_t n;
  if (t->head_end > t->head_begin) {
    n = hand_on_held(t, out, room);
  } else if (t->iconv == nullptr) {
    return t->from.read(dest, 1, room, t->from.stream);  // UTF-8: as it is
  } else {
    n = convert(t, out, room);
    // A room smaller than the next character (the parser's first read asks
    // for three bytes) must not read as the end of the input: convert into
    // a spare buffer and hand on what fits, keeping the rest in `head`.
    if (n == 0 && !t->failed && t->raw_begin != t->raw_end) {
      unsigned char spare[sizeof t->head];
      size_t made = convert(t, spare, sizeof spare);
      n = made < room ? made : room;
      memcpy(out, spare, n);
      memcpy(t->head, spare + n, made - n);
      t->head_begin = 0;
      t->head_end = made - n;
    }
  }
  if (t->iconv != nullptr) note_produced(t, out, n);
  return n;
}

// ---- Leading lines ---------------------------------------------------------

// Drops whole lines from the front of bytes[0, n); returns how many bytes.
// Blocks of 64 bytes whose line ends are all to be dropped are counted
// whole; the block where the last line to drop ends, and the tail, byte
// by byte.
size_t drop_lines(LineSkipper *s, const unsigned char *bytes, size_t n) {
  size_t i = 0;
  if (s->pending_cr) {
    s->pending_cr = 0;
    if (bytes[0] == '\n') i = 1;
  }
  while (s->lines_left > 0 && i + 64 < n) {
    const double ends = (double)__builtin_popcountll(line_end_mask(bytes + i, bytes[i + 64]));
    if (ends >= s->lines_left) break;
    s->lines_left -= ends;
    i += 64;
  }
  while (i < n && s->lines_left > 0) {
    while (i < n && bytes[i] != '\n' && bytes[i] != '\r') i++;
    if (i == n) break;
    s->lines_left -= 1;
    if (bytes[i++] == '\r') {
      if (i == n)
        s->pending_cr = 1;
      else if (bytes[i] == '\n')
        i++;
    }
  }
  return i;
}

// Reads whole slices and drops their lines until the last line to drop
// has ended, keeping what follows it in the slice. False when the input
// ends first.
bool skip_leading_lines(LineSkipper *s) {
  while (s->lines_left > 0 || s->pending_cr) {
    size_t n = s->from.read(s->held, 1, READ_SLICE_BYTES, s->from.stream);
    if (n == 0) return false;
    size_t dropped = drop_lines(s, s->held, n);
    s->dropped += dropped;
    s->held_begin = dropped;
    s->held_end = n;
  }
  return true;
}

// The parser reads bytes (items of size 1), as every stage here assumes.
size_t skip_lines_read(void *dest, size_t size, size_t count, void *stream) {
  LineSkipper *s = (LineSkipper *)stream;
  if ((s->lines_left > 0 || s->pending_cr) && !skip_leading_lines(s)) return 0;
  if (s->held_begin == s->held_end) return s->from.read(dest, size, count, s->from.stream);
  size_t room = size * count, held = s->held_end - s->held_begin;
  size_t n = room < held ? room : held;
  memcpy(dest, s->held + s->held_begin, n);
  s->held_begin += n;
  return n;
}

}  // namespace

bool chain_input_stages(ReadRequest *request, const ReadOptions *options, ByteReader *reader) {
  ReadInput *input = &request->input;
  close_input_stages(input);
  input->transcoding = options->encoding != nullptr || options->detect_bom;
  if (input->transcoding) {
    Transcoder *t = &input->transcoder;
    unsigned char *raw = t->raw;  // kept from the first pass
    memset(t, 0, sizeof *t);
    t->raw = raw != nullptr ? raw : (unsigned char *)read_alloc(request, READ_SLICE_BYTES, 1);
    if (t->raw == nullptr) return false;
    t->from = *reader;
    t->encoding = options->encoding;
    t->delimiter = options->delimiter;
    // An encoding iconv does not know is refused before anything is read.
    if (t->encoding != nullptr) {
      if (!open_conversion(t)) {
        fail(&request->fault, FaultKind::unknown_encoding);
        request->fault.text = t->encoding;
        return false;
      }
      t->started = 1;
    }
    *reader = {transcoder_read, t};
  }
  input->skipping = options->skip_lines > 0;
  if (input->skipping) {
    LineSkipper *s = &input->skipper;
    unsigned char *held = s->held;  // kept from the first pass
    memset(s, 0, sizeof *s);
    s->held = held != nullptr ? held : (unsigned char *)read_alloc(request, READ_SLICE_BYTES, 1);
    if (s->held == nullptr) return false;
    s->from = *reader;
    s->lines_left = options->skip_lines;
    *reader = {skip_lines_read, s};
  }
  return true;
}

void close_input_stages(ReadInput *input) {
  if (input->transcoder.iconv != nullptr) {
    iconv_close((iconv_t)input->transcoder.iconv);
    input->transcoder.iconv = nullptr;
  }
}

bool bad_encoding_reached(const ReadInput *input, uint64_t parsed) {
  if (!input->transcoding || !input->transcoder.failed) return false;
  uint64_t converted = parsed + (input->skipping ? input->skipper.dropped : 0);
  return converted >= input->transcoder.line_start;
}

const char *input_encoding(const ReadInput *input) { return input->transcoder.encoding; }
