// The zip format, as much of it as reading one member needs: the end
// record (zip64 too), the central directory, the member's local header,
// and its data, stored or deflated.
#include "zip_source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <zlib.h>

#include "format.h"

namespace {

#if defined(_WIN32)
int seek_to(FILE *file, uint64_t offset) { return _fseeki64(file, (__int64)offset, SEEK_SET); }
int64_t file_size(FILE *file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}
#else
int seek_to(FILE *file, uint64_t offset) { return fseeko(file, (off_t)offset, SEEK_SET); }
// Leaves the position at the end of the file, so callers seek before they read. A -1 from either
// failing call is turned down by find_directory's minimum-size test.
int64_t file_size(FILE *file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return (int64_t)ftello(file);
}
#endif

uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
// The halves are widened before the shift: a uint16_t would be promoted to int, and a high half of
// 0x8000 or more would reach its sign bit. Bytes 50 4b 05 06 give 0x06054b50.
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
  // Only its comment, at most 65535 bytes, follows the end record, so the record starts within the
  // last 22 + 65535 = 65557 bytes. Of a 1,000,000-byte archive the tail from 934,443 is read; a
  // smaller one than 65557 is read whole.
  size_t tail_size =
      (size_t)(size < (int64_t)(END_SIZE + MAX_COMMENT) ? size : END_SIZE + MAX_COMMENT);
  uint64_t tail_start = (uint64_t)size - tail_size;
  unsigned char *tail = (unsigned char *)malloc(tail_size);
  if (tail == nullptr) {
    *problem = "not enough memory to read the zip directory";
    return false;
  }
  bool found = false;
  if (read_at(file, tail_start, tail, tail_size)) {
    // Goes backwards from the last place where a whole record fits, so the match nearest the end
    // is used. In a tail of 100 bytes the first position tried is 78 and the last is 0.
    for (size_t at = tail_size - END_SIZE + 1; at-- > 0;) {
      if (le32(tail + at) != END_SIGNATURE) continue;
      directory->entries = le16(tail + at + 10);
      directory->offset = le32(tail + at + 16);
      found = true;
      // A zip64 locator sits right before the end record.
      uint64_t end_offset = tail_start + at;
      // At 8 the locator gives the offset of the zip64 end record, whose 64-bit count and offset
      // replace the narrow ones. Once a locator is found, a bad zip64 record fails the search;
      // there is no falling back to the narrow fields.
      unsigned char locator[20];
      if (end_offset >= 20 && read_at(file, end_offset - 20, locator, sizeof locator) &&
          le32(locator) == ZIP64_LOCATOR_SIGNATURE) {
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
  size_t at = 0;
  // A field is a two-byte id, a two-byte size and that many bytes of data. One that claims more
  // than is left ends the walk with the member unchanged.
  while (at + 4 <= len) {
    uint16_t id = le16(extra + at), size = le16(extra + at + 2);
    const unsigned char *field = extra + at + 4, *end = field + size;
    if (at + 4 + size > len) return;
    if (id == 0x0001) {
      uint64_t *slots[] = {&member->size, &member->compressed_size, &member->local_offset};
      // Values are present only for slots whose 32-bit form is all ones, packed in this order. If
      // just compressed_size and local_offset are marked, the first 8 bytes go to compressed_size
      // and the next 8 to local_offset.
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
  // Entries lie back to back, so the name, extra field and comment must be passed over in full, a
  // directory's too, for the next fread to land on a signature.
  for (uint64_t i = 0; i < directory->entries; i++) {
    if (fread(entry, 1, sizeof entry, file) != sizeof entry || le32(entry) != DIRECTORY_SIGNATURE) {
      snprintf(problem, problem_size, "damaged zip directory");
      return false;
    }
    uint16_t name_len = le16(entry + 28), extra_len = le16(entry + 30),
             comment_len = le16(entry + 32);
    unsigned char extra[65536];
    if (fread(name, 1, name_len, file) != name_len ||
        fread(extra, 1, extra_len, file) != extra_len || fseek(file, comment_len, SEEK_CUR) != 0) {
      snprintf(problem, problem_size, "damaged zip directory");
      return false;
    }
    if (name_len > 0 && name[name_len - 1] == '/') continue;  // a directory
    files++;
    if (files <= LISTED_NAMES) append_name(names, sizeof names, name, name_len);
    // Later files are counted for the message but leave member alone, so it describes the one file
    // only when the result is true. For 12 files the message gives the count, ten names and ",
    // ...".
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
    snprintf(problem, problem_size,
             "the zip archive holds %llu files (%s%s); it must hold exactly one",
             (unsigned long long)files, names, files > LISTED_NAMES ? ", ..." : "");
  return false;
}

// The member's compressed bytes: a window of the archive.
class ArchiveRangeSource : public ByteSource {
 public:
  ArchiveRangeSource(FileSource *archive, uint64_t length) : archive_(archive), left_(length) {}
  ~ArchiveRangeSource() override { delete archive_; }
  size_t read(void *dest, size_t size) override {
    // Clamped to the member, so a read at its end asks for 0 bytes and gets 0 with no failure. A
    // count below the clamped size means the archive ended first or could not be read.
    if (size > left_) size = (size_t)left_;
    size_t n = archive_->read(dest, size);
    left_ -= n;
    if (n < size && archive_->failure() == nullptr)
      fail("truncated zip data: the archive ends inside its file");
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

// The member's data as it leaves its stage, checked against the length and
// CRC-32 that the directory gives once the stage reports its end.
class CheckedMemberSource : public FilterSource {
 public:
  CheckedMemberSource(ByteSource *data, const Member &member)
      : FilterSource(data), member_(member) {}
  size_t read(void *dest, size_t size) override {
    // Keeps n within the 32-bit uInt that crc32 takes; a larger request is just served short.
    if (size > 0x40000000u) size = 0x40000000u;
    size_t n = upstream_->read(dest, size);
    crc_ = crc32(crc_, (const Bytef *)dest, (uInt)n);
    produced_ += n;
    // The check waits for a read that gives nothing, when the data has already been handed on. A
    // reader therefore learns of a mismatch only by reading to the end and then asking failure().
    if (n == 0 && failure() == nullptr && (produced_ != member_.size || crc_ != member_.crc))
      fail("corrupt zip data (the file's length or CRC does not match the archive's directory)");
    return n;
  }

 private:
  Member member_;
  uLong crc_ = 0;
  uint64_t produced_ = 0;
};

}  // namespace

ByteSource *open_zip_member(FileSource *archive, char *problem, size_t problem_size) {
  FILE *file = archive->file();
  archive->drop_peeked();
  Directory directory;
  const char *directory_problem;
  Member member;
  // The local header has name and extra lengths of its own, which can differ from the directory's,
  // so the start of the data is worked out from it: 30 + 8 + 28 = 66 bytes past local_offset for a
  // name of 8 and an extra field of 28.
  unsigned char local[LOCAL_HEADER_SIZE];
  if (!find_directory(file, &directory, &directory_problem)) {
    snprintf(problem, problem_size, "%s", directory_problem);
  } else if (find_single_member(file, &directory, &member, problem, problem_size)) {
    if (member.flags & 0x0001) {
      snprintf(problem, problem_size, "the file in the zip archive is encrypted");
    } else if (member.method != 0 && member.method != 8) {
      snprintf(problem, problem_size,
               "the file in the zip archive is compressed with method %u; only stored and deflated "
               "files can be read",
               (unsigned)member.method);
    } else if (!read_at(file, member.local_offset, local, sizeof local) ||
               le32(local) != LOCAL_SIGNATURE ||
               seek_to(file, member.local_offset + LOCAL_HEADER_SIZE + le16(local + 26) +
                                 le16(local + 28)) != 0) {
      snprintf(problem, problem_size, "damaged zip archive: bad local header");
    } else {
      // From here the archive belongs to range and is deleted with it; the delete at the end
      // serves the paths that stop earlier. The last seek left the FILE at the first data byte,
      // where range begins.
      ByteSource *range = new (std::nothrow) ArchiveRangeSource(archive, member.compressed_size);
      if (range == nullptr) {
        delete archive;
        snprintf(problem, problem_size, "not enough memory to read the zip archive");
        return nullptr;
      }
      // Stored data is the range itself.
      ByteSource *data = member.method == 8 ? new_raw_deflate_source(range) : range;
      ByteSource *checked =
          data != nullptr ? new (std::nothrow) CheckedMemberSource(data, member) : nullptr;
      if (checked == nullptr) {
        delete data;
        snprintf(problem, problem_size, "not enough memory to read the zip archive");
      }
      return checked;
    }
  }
  delete archive;
  return nullptr;
}
