// The zip format, as much of it as reading one member needs: the end
// record (zip64 too), the central directory, the member's local header,
// and its data, stored or deflated.
#include "zip_source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "decoder_source.h"

namespace {

#if defined(_WIN32)
// Windows' plain fseek takes a 32-bit long; the 64-bit call reaches offsets past 2 GB.
int seek_to(FILE *file, uint64_t offset) { return _fseeki64(file, (__int64)offset, SEEK_SET); }
int64_t file_size(FILE *file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}
#else
int seek_to(FILE *file, uint64_t offset) { return fseeko(file, (off_t)offset, SEEK_SET); }
// Gives -1 on failure and otherwise leaves the file at its end, so a caller has to seek before it
// reads.
int64_t file_size(FILE *file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return (int64_t)ftello(file);
}
#endif

uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
// Built from single bytes, so neither alignment nor the host's byte order matters: 50 4b 05 06
// gives 0x4b50 and 0x0605, joined as 0x06054b50. Casting before the shift keeps the high half out
// of a signed int.
uint32_t le32(const unsigned char *p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }
uint64_t le64(const unsigned char *p) { return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32; }

bool read_at(FILE *file, uint64_t offset, void *dest, size_t size) {
  return seek_to(file, offset) == 0 && fread(dest, 1, size, file) == size;
}

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t DIRECTORY_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr size_t END_SIZE = 22;
constexpr size_t MAX_COMMENT = 65535;
constexpr size_t DIRECTORY_ENTRY_SIZE = 46;
constexpr size_t LOCAL_HEADER_SIZE = 30;
constexpr int LISTED_NAMES = 10;

struct Directory {
  uint64_t entries;
  uint64_t offset;
};

// Filled from the central directory, which gives the sizes and CRC even where a local header
// leaves them zero.
struct Member {
  uint16_t flags;
  uint16_t method;
  uint32_t crc;
  uint64_t compressed_size;
  uint64_t size;
  uint64_t local_offset;
};

// Finds the end record in the archive's last bytes and, through the zip64
// locator when there is one, the central directory.
bool find_directory(FILE *file, Directory *directory, const char **problem) {
  *problem = "not a zip archive: no end of central directory record";
  int64_t size = file_size(file);
  if (size < (int64_t)END_SIZE) return false;
  // Only a comment of at most 65535 bytes follows the end record, so the record starts within the
  // last 22 + 65535 = 65557 bytes; a shorter file is read whole.
  size_t tail_size = (size_t)(size < (int64_t)(END_SIZE + MAX_COMMENT) ? size : END_SIZE + MAX_COMMENT);
  uint64_t tail_start = (uint64_t)size - tail_size;
  unsigned char *tail = (unsigned char *)malloc(tail_size);
  if (tail == nullptr) {
    *problem = "not enough memory to read the zip directory";
    return false;
  }
  bool found = false;
  if (read_at(file, tail_start, tail, tail_size)) {
    // Goes backwards from the last place where a whole record fits: a 100-byte tail is tested from
    // 78 down to 0, a 22-byte one only at 0.
    for (size_t at = tail_size - END_SIZE + 1; at-- > 0;) {
      if (le32(tail + at) != END_SIGNATURE) continue;
      directory->entries = le16(tail + at + 10);
      directory->offset = le32(tail + at + 16);
      found = true;
      // A zip64 locator sits right before the end record.
      uint64_t end_offset = tail_start + at;
      unsigned char locator[20];
      if (end_offset >= 20 && read_at(file, end_offset - 20, locator, sizeof locator) &&
          le32(locator) == ZIP64_LOCATOR_SIGNATURE) {
        // Bytes 8 to 15 of the locator give the offset of the zip64 end record. Once a locator is
        // found, a bad zip64 record is an error; the narrower values stored above are not used
        // instead.
        unsigned char end64[56];
        if (!read_at(file, le64(locator + 8), end64, sizeof end64) ||
            le32(end64) != ZIP64_END_SIGNATURE) {
          *problem = "damaged zip64 end record";
          found = false;
        } else {
          directory->entries = le64(end64 + 32);
          directory->offset = le64(end64 + 48);
        }
      }
      break;
    }
  }
  free(tail);
  return found;
}

// Sizes and offset that did not fit in 32 bits are in the zip64 extra field.
void apply_zip64_extra(const unsigned char *extra, size_t len, Member *member) {
  // Each record is a 2-byte id, a 2-byte size and that many bytes. One that runs past `len` ends
  // the walk with the member unchanged.
  size_t at = 0;
  while (at + 4 <= len) {
    uint16_t id = le16(extra + at), size = le16(extra + at + 2);
    const unsigned char *field = extra + at + 4, *end = field + size;
    if (at + 4 + size > len) return;
    if (id == 0x0001) {
      // The field holds only values whose 32-bit counterpart is all ones, in this fixed order.
      // With size and local_offset at 0xffffffff and compressed_size at 500, the first 8 bytes go
      // to size and the next 8 to local_offset.
      uint64_t *slots[] = {&member->size, &member->compressed_size, &member->local_offset};
      for (uint64_t *slot : slots)
        if (*slot == 0xffffffffu && field + 8 <= end) {
          *slot = le64(field);
          field += 8;
        }
      return;
    }
    at += 4 + size;
  }
}

// `list` must be terminated on entry; `name` need not be, as `len` bounds it. What does not fit is
// cut off, and the list stays terminated.
void append_name(char *list, size_t list_size, const char *name, size_t len) {
  size_t used = strlen(list);
  snprintf(list + used, list_size - used, "%s\"%.*s\"", used == 0 ? "" : ", ", (int)len, name);
}

// Walks the central directory: finds the one file (directories left out)
// or explains why there is not exactly one.
bool find_single_member(FILE *file, const Directory *directory, Member *member, char *problem,
                        size_t problem_size) {
  if (seek_to(file, directory->offset) != 0) {
    snprintf(problem, problem_size, "damaged zip directory");
    return false;
  }
  char names[1024] = "";
  uint64_t files = 0;
  unsigned char entry[DIRECTORY_ENTRY_SIZE];
  char name[65536];
  for (uint64_t i = 0; i < directory->entries; i++) {
    if (fread(entry, 1, sizeof entry, file) != sizeof entry || le32(entry) != DIRECTORY_SIGNATURE) {
      snprintf(problem, problem_size, "damaged zip directory");
      return false;
    }
    // The three variable parts follow the fixed entry in this order; consuming them all, the
    // comment by a seek, brings the file to the next entry.
    uint16_t name_len = le16(entry + 28), extra_len = le16(entry + 30), comment_len = le16(entry + 32);
    unsigned char extra[65536];
    if (fread(name, 1, name_len, file) != name_len || fread(extra, 1, extra_len, file) != extra_len ||
        fseek(file, comment_len, SEEK_CUR) != 0) {
      snprintf(problem, problem_size, "damaged zip directory");
      return false;
    }
    if (name_len > 0 && name[name_len - 1] == '/') continue;  // a directory
    // Counting goes on past the second file so that the message can give the total, though only
    // the first file's fields are kept.
    files++;
    if (files <= LISTED_NAMES) append_name(names, sizeof names, name, name_len);
    if (files == 1) {
      member->flags = le16(entry + 8);
      member->method = le16(entry + 10);
      member->crc = le32(entry + 16);
      member->compressed_size = le32(entry + 20);
      member->size = le32(entry + 24);
      member->local_offset = le32(entry + 42);
      apply_zip64_extra(extra, extra_len, member);
    }
  }
  if (files == 1) return true;
  if (files == 0)
    snprintf(problem, problem_size, "the zip archive holds no file; it must hold exactly one");
  else
    snprintf(problem, problem_size, "the zip archive holds %llu files (%s%s); it must hold exactly one",
             (unsigned long long)files, names, files > LISTED_NAMES ? ", ..." : "");
  return false;
}

// The member's compressed bytes: a window of the archive.
class ArchiveRangeSource : public ByteSource {
 public:
  ArchiveRangeSource(FileSource *archive, uint64_t length) : archive_(archive), left_(length) {}
  ~ArchiveRangeSource() override { delete archive_; }
  size_t read(void *dest, size_t size) override {
    if (size > left_) size = (size_t)left_;
    size_t n = archive_->read(dest, size);
    left_ -= n;
    // `size` was cut to what is left of the member, so a shortfall means the archive ended early.
    // An error of the archive's own is not overlaid, since failure() would report this one first.
    if (n < size && archive_->failure() == nullptr) fail("truncated zip data: the archive ends inside its file");
    return n;
  }
  const char *failure() const override {
    const char *own = ByteSource::failure();
    return own != nullptr ? own : archive_->failure();
  }

 private:
  FileSource *archive_;
  uint64_t left_;
};

// The member's data, inflated (method 8) or as stored (method 0), checked
// against the length and CRC-32 the directory gives.
class ZipMemberSource : public DecoderSource {
 public:
  ZipMemberSource(ByteSource *range, const Member &member)
      : DecoderSource(range, "zip"), member_(member) {
    memset(&stream_, 0, sizeof stream_);
    if (in_ == nullptr) return;
    // Negative window bits: raw deflate, without zlib or gzip wrapper.
    if (member.method == 8 && inflateInit2(&stream_, -MAX_WBITS) != Z_OK) fail_no_memory();
    else inflating_ = member.method == 8;
  }
  ~ZipMemberSource() override {
    if (inflating_) inflateEnd(&stream_);
  }

  // The totals are compared only once finished_ is set, when earlier data have already been handed
  // out. A mismatch can even come with the last n bytes, so a caller has to ask failure() after a
  // read that returned data too.
  size_t read(void *dest, size_t size) override {
    if (finished_ || failure() != nullptr || in_ == nullptr) return 0;
    if (size > 0x40000000u) size = 0x40000000u;
    size_t n = inflating_ ? inflate_into(dest, size) : copy_into(dest, size);
    crc_ = crc32(crc_, (const Bytef *)dest, (uInt)n);
    produced_ += n;
    if (finished_ && failure() == nullptr && (produced_ != member_.size || crc_ != member_.crc))
      fail("corrupt zip data (the file's length or CRC does not match the archive's directory)");
    return n;
  }

 private:
  size_t copy_into(void *dest, size_t size) {
    if (in_pos_ == in_len_ && !refill()) {
      finished_ = true;
      return 0;
    }
    size_t n = in_len_ - in_pos_ < size ? in_len_ - in_pos_ : size;
    memcpy(dest, in_ + in_pos_, n);
    in_pos_ += n;
    return n;
  }

  // Loops until `dest` is full, the deflate stream ends or something fails; the bytes written
  // before a failure are still counted in the result.
  size_t inflate_into(void *dest, size_t size) {
    stream_.next_out = (Bytef *)dest;
    stream_.avail_out = (uInt)size;
    while (stream_.avail_out > 0) {
      if (in_pos_ == in_len_ && !refill()) {
        if (failure() == nullptr) fail_truncated();
        break;
      }
      stream_.next_in = in_ + in_pos_;
      stream_.avail_in = (uInt)(in_len_ - in_pos_);
      int status = inflate(&stream_, Z_NO_FLUSH);
      // zlib reports what it left over, not what it took: with in_len_ 4096 and 96 bytes left,
      // in_pos_ becomes 4000.
      in_pos_ = in_len_ - stream_.avail_in;
      if (status == Z_STREAM_END) {
        finished_ = true;
        break;
      }
      // With the input used up, this status only means that zlib needs more, and the next round
      // refills.
      if (status == Z_BUF_ERROR && stream_.avail_in == 0) continue;
      if (status != Z_OK) {
        fail_corrupt(stream_.msg != nullptr ? stream_.msg : "invalid data");
        break;
      }
    }
    return size - stream_.avail_out;
  }

  z_stream stream_;
  // Held by value, because the Member passed in is a local of open_zip_member and is gone before
  // the first read.
  Member member_;
  // Set only after inflateInit2 succeeded, so it also tells the destructor whether inflateEnd is
  // due.
  bool inflating_ = false;
  bool finished_ = false;
  // 0 is the CRC-32 of no bytes, the starting value crc32 expects.
  uLong crc_ = 0;
  uint64_t produced_ = 0;
};

}  // namespace

// Takes ownership of `archive` in every case: on success the returned source owns it through the
// range, and on failure it is deleted, `problem` is filled in and null is returned. The checks run
// in the order of the format, from end record to directory to local header, each using offsets the
// one before it found.
ByteSource *open_zip_member(FileSource *archive, char *problem, size_t problem_size) {
  FILE *file = archive->file();
  // The code below moves the FILE directly, so bytes peeked at its old position have to go first.
  archive->drop_peeked();
  Directory directory;
  const char *directory_problem;
  Member member;
  unsigned char local[LOCAL_HEADER_SIZE];
  if (!find_directory(file, &directory, &directory_problem)) {
    snprintf(problem, problem_size, "%s", directory_problem);
  } else if (find_single_member(file, &directory, &member, problem, problem_size)) {
    if (member.flags & 0x0001) {
      snprintf(problem, problem_size, "the file in the zip archive is encrypted");
    } else if (member.method != 0 && member.method != 8) {
      snprintf(problem, problem_size,
               "the file in the zip archive is compressed with method %u; only stored and deflated files can be read",
               (unsigned)member.method);
    } else if (!read_at(file, member.local_offset, local, sizeof local) ||
               le32(local) != LOCAL_SIGNATURE ||
               seek_to(file, member.local_offset + LOCAL_HEADER_SIZE + le16(local + 26) +
                                 le16(local + 28)) != 0) {
      snprintf(problem, problem_size, "damaged zip archive: bad local header");
    } else {
      // The last seek above put the file at the member's data. It uses the local header's own
      // lengths, as its extra field can differ from the directory's: a name of 8 and an extra
      // field of 28 bytes put the data 30 + 8 + 28 = 66 bytes past local_offset.
      ByteSource *range = new (std::nothrow) ArchiveRangeSource(archive, member.compressed_size);
      if (range == nullptr) {
        delete archive;
        snprintf(problem, problem_size, "not enough memory to read the zip archive");
        return nullptr;
      }
      ByteSource *data = new (std::nothrow) ZipMemberSource(range, member);
      if (data == nullptr) {
        // The range owns the archive, so this frees both.
        delete range;
        snprintf(problem, problem_size, "not enough memory to read the zip archive");
      }
      return data;
    }
  }
  delete archive;
  return nullptr;
}
