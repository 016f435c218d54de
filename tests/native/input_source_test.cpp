// The input layer on its own: every decompressing stage against data made
// by the libraries' own compressors, read in slices of every size; damaged
// and cut-short data always reported; the spool giving the second pass of
// a pipe what the first pass read; zip archives of one, several and no files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#ifdef TOLVAR_HAVE_ZSTD
#include <zstd.h>
#endif

#include "io/format.h"
#include "io/input_source.h"
#include "input_test_support.h"

namespace {

using Bytes = std::string;
using inputtest::damaged;
using inputtest::temp_file_with;

// The text depends on the row count alone, so two calls with the same count can be compared. Row 1
// is 1,0.250000,"row 1", and the labels repeat after 97 rows, which gives the compressors
// something to find.
Bytes sample_csv(size_t rows) {
  Bytes text = "id,value,label\n";
  for (size_t i = 0; i < rows; i++)
    text += std::to_string(i) + "," + std::to_string(i * 0.25) + ",\"row " +
            std::to_string(i % 97) + "\"\n";
  return text;
}

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own. The
// buffer is larger than deflateBound asks for, so a single deflate call with Z_FINISH completes
// the stream.
Bytes gzip_bytes(const Bytes &plain) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, plain.size()) + 32, '\0');
  stream.next_in = (Bytef *)plain.data();
  stream.avail_in = (uInt)plain.size();
  stream.next_out = (Bytef *)&out[0];
  stream.avail_out = (uInt)out.size();
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes bzip2_bytes(const Bytes &plain) {
  // Holds the capacity on entry and the compressed length on return. The library asks for 1% over
  // the input plus 600 bytes; this leaves a little more, and 700 bytes for empty input.
  unsigned size = (unsigned)(plain.size() * 1.02 + 700);
  Bytes out(size, '\0');
  BZ2_bzBuffToBuffCompress(&out[0], &size, (char *)plain.data(), (unsigned)plain.size(), 9, 0, 0);
  out.resize(size);
  return out;
}

Bytes xz_bytes(const Bytes &plain) {
  Bytes out(lzma_stream_buffer_bound(plain.size()), '\0');
  // The encoder's write position: it starts at 0 and ends as the length of the stream.
  size_t size = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, (const uint8_t *)plain.data(), plain.size(),
                          (uint8_t *)&out[0], &size, out.size());
  out.resize(size);
  return out;
}

#ifdef TOLVAR_HAVE_ZSTD
Bytes zstd_bytes(const Bytes &plain) {
  Bytes out(ZSTD_compressBound(plain.size()), '\0');
  // The compressor runs before the resize, so it still sees the whole buffer; the length it
  // returns then cuts the buffer down.
  out.resize(ZSTD_compress(&out[0], out.size(), plain.data(), plain.size(), 3));
  return out;
}
#endif

struct Codec {
  const char *name;
  InputFormat format;
  Bytes (*compress)(const Bytes &);
};

// Without TOLVAR_HAVE_ZSTD the list is one shorter, and every test that loops over it leaves zstd
// out without further conditions.
std::vector<Codec> codecs() {
  std::vector<Codec> list = {{"gzip", FORMAT_GZIP, gzip_bytes},
                             {"bzip2", FORMAT_BZIP2, bzip2_bytes},
                             {"xz", FORMAT_XZ, xz_bytes}};
#ifdef TOLVAR_HAVE_ZSTD
  list.push_back({"zstd", FORMAT_ZSTD, zstd_bytes});
#endif
  return list;
}

// Everything a source gives, read `slice` bytes at a time; `failure` gets
// what it reports at the end.
Bytes drain(ByteSource *source, size_t slice, std::string *failure) {
  Bytes out;
  std::vector<char> buffer(slice);
  for (;;) {
    size_t n = source->read(buffer.data(), slice);
    // Zero stands for the end of the data and for an error alike. Only failure(), asked after the
    // loop, tells them apart, and what was read before an error is still returned.
    if (n == 0) break;
    out.append(buffer.data(), n);
  }
  const char *problem = source->failure();
  *failure = problem != nullptr ? problem : "";
  return out;
}

// The format is taken from the codec, not detected, and the data comes from memory, so these tests
// exercise the decoder without the file layer.
Bytes decode(const Codec &codec, const Bytes &compressed, size_t slice, std::string *failure) {
  ByteSource *source =
      new_decoder(codec.format, new MemorySource(compressed.data(), compressed.size()));
  Bytes out = drain(source, slice, failure);
  delete source;
  return out;
}

// The first letters alone do not decide: "BZh," and "PK," begin ordinary CSV text and must stay
// plain. Literals holding a zero byte carry an explicit length, or they would end at it. The zstd
// case is expected in builds without TOLVAR_HAVE_ZSTD too.
TEST(InputFormat, RecognisedFromTheFirstBytes) {
  struct Case {
    Bytes bytes;
    InputFormat format;
  } cases[] = {
      {Bytes("\x1f\x8b\x08\x00", 4), FORMAT_GZIP},
      {Bytes("\x1f\x8b", 2), FORMAT_PLAIN},  // too short to be gzip
      {Bytes("BZh91AY&SY"), FORMAT_BZIP2},
      {Bytes("BZh9\x17\x72\x45\x38\x50\x90"), FORMAT_BZIP2},  // an empty stream
      {Bytes("BZh,1\n2,3\n"), FORMAT_PLAIN},
      {Bytes("\xfd"
             "7zXZ\0",
             6),
       FORMAT_XZ},
      {Bytes("\x28\xb5\x2f\xfd"), FORMAT_ZSTD},
      {Bytes("PK\x03\x04"), FORMAT_ZIP},
      {Bytes("PK\x05\x06"), FORMAT_ZIP},
      {Bytes("PK,x\n"), FORMAT_PLAIN},
      {Bytes("a,b\n"), FORMAT_PLAIN},
      {Bytes(), FORMAT_PLAIN},
  };
  for (const Case &c : cases)
    EXPECT_EQ(detect_format((const unsigned char *)c.bytes.data(), c.bytes.size()), c.format)
        << c.bytes;
}

TEST(Decoders, GiveTheDataInSlicesOfEverySize) {
  Bytes plain = sample_csv(20000);
  for (const Codec &codec : codecs()) {
    Bytes compressed = codec.compress(plain);
    // The sample is a little over 500,000 bytes, so the largest slice asks for more than the whole
    // text at once, while 7 never lines up with a power-of-two buffer.
    for (size_t slice : {1, 7, 4096, 262144, 1048576}) {
      // The sample is over this limit, so single-byte reads use a text of 300 rows instead and the
      // test stays quick.
      if (slice == 1 && plain.size() > 100000) {
        Bytes small = sample_csv(300);
        std::string failure;
        EXPECT_EQ(decode(codec, codec.compress(small), 1, &failure), small) << codec.name;
        EXPECT_EQ(failure, "") << codec.name;
        continue;
      }
      std::string failure;
      EXPECT_EQ(decode(codec, compressed, slice, &failure), plain) << codec.name << " " << slice;
      EXPECT_EQ(failure, "") << codec.name << " " << slice;
    }
  }
}

// Two complete streams joined end to end must give both texts, so a decoder may not stop at the
// end of the first.
TEST(Decoders, ReadMembersThatFollowEachOther) {
  Bytes first = sample_csv(100), second = "more,rows,here\n";
  for (const Codec &codec : codecs()) {
    std::string failure;
    EXPECT_EQ(decode(codec, codec.compress(first) + codec.compress(second), 4096, &failure),
              first + second)
        << codec.name;
    EXPECT_EQ(failure, "") << codec.name;
  }
}

TEST(Decoders, NeverGiveAPrefixAsTheWholeData) {
  Bytes plain = sample_csv(400);
  for (const Codec &codec : codecs()) {
    Bytes compressed = codec.compress(plain);
    // Cuts 0 to 15 are all tried, then the step widens: 16 goes to 18, 32 to 35. The headers are
    // covered densely and the rest in growing strides. Cut 0 means that empty input is a failure
    // too, and the full length is never reached.
    for (size_t cut = 0; cut < compressed.size(); cut += 1 + cut / 16) {
      std::string failure;
      Bytes got = decode(codec, compressed.substr(0, cut), 4096, &failure);
      EXPECT_NE(failure, "") << codec.name << " cut at " << cut;
      // Bytes given before the failure may be few, but they must be the true beginning of the
      // text.
      EXPECT_EQ(plain.compare(0, got.size(), got), 0) << codec.name << " cut at " << cut;
    }
  }
}

TEST(Decoders, ReportDamagedDataAndTrailingBytes) {
  Bytes plain = sample_csv(2000);
  for (const Codec &codec : codecs()) {
    Bytes compressed = codec.compress(plain);
    std::string failure;
    Bytes got = decode(codec, damaged(compressed), 65536, &failure);
    EXPECT_TRUE(failure != "" || got == plain) << codec.name;
    EXPECT_NE(failure, "") << codec.name;

    // The stream itself is complete here; the failure must come from the bytes after it, which do
    // not start another member.
    decode(codec, compressed + "trailing text", 65536, &failure);
    EXPECT_NE(failure, "") << codec.name;
  }
}

// Runs `read_pass` over each of two passes of the input at `path`.
struct TwoPasses {
  Bytes first, second;
  std::string failure;
};

// Both openings use the same InputSource, which carries over whatever the second pass needs. The
// failure kept is the first pass's, or the second's when the first had none.
TwoPasses read_two_passes(const char *path) {
  InputSource input{};
  InputOrigin origin{path, nullptr, 0, "/tmp", true};
  TwoPasses result;
  EXPECT_EQ(input_open_pass(&input, &origin), INPUT_OPENED) << input.problem;
  // EXPECT_EQ does not stop the function, so this keeps a null pass away from drain.
  if (input.pass == nullptr) return result;
  result.first = drain(input.pass, 65536, &result.failure);
  // Tells the second opening that no further pass will follow.
  origin.read_twice = false;
  EXPECT_EQ(input_open_pass(&input, &origin), INPUT_OPENED) << input.problem;
  std::string second_failure;
  if (input.pass != nullptr) result.second = drain(input.pass, 65536, &second_failure);
  if (result.failure.empty()) result.failure = second_failure;
  input_close(&input);
  EXPECT_EQ(input.pass, nullptr);
  EXPECT_EQ(input.spool, nullptr);
  return result;
}

TEST(InputSource, ReadsEveryFormatFromAFileTwice) {
  Bytes plain = sample_csv(5000);
  // The uncompressed text goes first, so that files needing no decoder are covered as well.
  std::vector<Bytes> files = {plain};
  for (const Codec &codec : codecs()) files.push_back(codec.compress(plain));
  for (const Bytes &content : files) {
    Bytes path = temp_file_with(content);
    TwoPasses passes = read_two_passes(path.c_str());
    EXPECT_EQ(passes.first, plain);
    EXPECT_EQ(passes.second, plain);
    EXPECT_EQ(passes.failure, "");
    remove(path.c_str());
  }
}

// Decompresses the whole input through input_check_step; returns the
// failure, or "" when it was sound.
std::string check_whole(InputSource *input) {
  std::vector<char> buffer(65536);
  // The call does the work and returns nonzero while there is more to check, so the body is empty.
  // The buffer is only scratch space, and its contents are not looked at.
  while (input_check_step(input, buffer.data(), buffer.size()) != 0) {
  }
  const char *failure = input_failure(input);
  return failure != nullptr ? failure : "";
}

TEST(InputSource, CompressedDataIsCheckedWholeBeforeTheFirstPassReadsIt) {
  Bytes plain = sample_csv(20000);
  for (const Codec &codec : codecs()) {
    Bytes compressed = codec.compress(plain);
    for (bool sound : {true, false}) {
      Bytes path = temp_file_with(sound ? compressed : damaged(compressed));
      InputSource input{};
      InputOrigin origin{path.c_str(), nullptr, 0, "/tmp", true};
      ASSERT_EQ(input_open_pass(&input, &origin), INPUT_OPENED) << input.problem;
      EXPECT_TRUE(input.check_whole) << codec.name;
      std::string failure = check_whole(&input);
      // The check must not use up the pass: draining it afterwards still gives the whole text. By
      // then file_size is the length of the decompressed text, not of the file on disk.
      if (sound) {
        EXPECT_EQ(failure, "") << codec.name;
        EXPECT_EQ(input.file_size, (int64_t)plain.size()) << codec.name;
        EXPECT_EQ(drain(input.pass, 4096, &failure), plain) << codec.name;
      } else {
        EXPECT_NE(failure, "") << codec.name;
      }
      input_close(&input);
      remove(path.c_str());
    }
  }
}

TEST(InputSource, KeepsWhatAPipeGaveForTheSecondPass) {
  Bytes plain = sample_csv(50000);
  for (bool compressed : {false, true}) {
    Bytes content = compressed ? gzip_bytes(plain) : plain;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The plain text is over a million bytes, more than a pipe normally holds, so writing it all
    // before reading would block for good. The writer therefore runs beside the reader.
    std::thread writer([&] {
      size_t done = 0;
      while (done < content.size()) {
        // A write may take only part of what is offered, so the loop goes on from what was taken.
        ssize_t n = write(fds[1], content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += (size_t)n;
      }
      // Closing the write end is what gives the reader its end of file; without it the first pass
      // would wait forever.
      close(fds[1]);
    });
    // Names the pipe's read end as a path, so that it is opened the way a file would be. A pipe
    // cannot be rewound, so the second pass depends on what the first one kept.
    std::string path = "/dev/fd/" + std::to_string(fds[0]);
    TwoPasses passes = read_two_passes(path.c_str());
    writer.join();
    close(fds[0]);
    EXPECT_EQ(passes.first, plain);
    EXPECT_EQ(passes.second, plain);
    EXPECT_EQ(passes.failure, "");
  }
}

TEST(InputSource, TextIsReadFromItsStartEachPass) {
  Bytes text = "a,b\n1,2\n";
  InputSource input{};
  // With no path, the source is the text itself. Reads of at most 3 bytes split its 8 bytes over
  // several calls, and the second opening must start again at the first byte.
  InputOrigin origin{nullptr, text.data(), text.size(), nullptr, true};
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(input_open_pass(&input, &origin), INPUT_OPENED);
    std::string failure;
    EXPECT_EQ(drain(input.pass, 3, &failure), text);
  }
  input_close(&input);
}

// The system's error number must be kept for the caller, and input_close is called even though
// nothing was opened.
TEST(InputSource, AMissingFileCannotBeOpened) {
  InputSource input{};
  InputOrigin origin{"/nonexistent/dir/file.csv", nullptr, 0, "/tmp", true};
  EXPECT_EQ(input_open_pass(&input, &origin), INPUT_CANNOT_OPEN);
  EXPECT_NE(input.open_errno, 0);
  input_close(&input);
}

// A zip archive made by hand: stored members, with their directory.
Bytes zip_of(const std::vector<std::pair<Bytes, Bytes>> &members) {
  // Zip numbers are little-endian, so 0x0403 is written as 03 04. Higher bits are dropped, which
  // limits names and member counts to 65535.
  auto le16 = [](Bytes &out, unsigned v) {
    out += (char)(v & 0xff);
    out += (char)(v >> 8 & 0xff);
  };
  auto le32 = [&](Bytes &out, unsigned long v) {
    le16(out, v & 0xffff);
    le16(out, v >> 16 & 0xffff);
  };
  Bytes data, directory;
  for (const auto &member : members) {
    unsigned long crc = crc32(0, (const Bytef *)member.second.data(), (uInt)member.second.size());
    // Taken before the header is appended, since the directory must point at the header's first
    // byte. The first member is at 0; after "a.csv" holding "x" the next is at 30 + 5 + 1 = 36.
    unsigned long offset = data.size();
    data += "PK\x03\x04";
    le16(data, 10);
    le16(data, 0);
    // Method 0 stores the bytes as they are, which is why both sizes below are the same number.
    le16(data, 0);
    le16(data, 0);
    le16(data, 0);
    le32(data, crc);
    le32(data, member.second.size());
    le32(data, member.second.size());
    le16(data, member.first.size());
    le16(data, 0);
    data += member.first + member.second;
    // The directory entry repeats the checksum and sizes of the local header, and its offset leads
    // back to that header.
    directory += "PK\x01\x02";
    le16(directory, 20);
    le16(directory, 10);
    le16(directory, 0);
    le16(directory, 0);
    le16(directory, 0);
    le16(directory, 0);
    le32(directory, crc);
    le32(directory, member.second.size());
    le32(directory, member.second.size());
    le16(directory, member.first.size());
    le16(directory, 0);
    le16(directory, 0);
    le16(directory, 0);
    le16(directory, 0);
    le32(directory, 0);
    le32(directory, offset);
    directory += member.first;
  }
  // The end record gives the member count twice, for this disk and for the whole archive, then the
  // directory's size and its start, which is data.size() because the directory follows the data.
  // With no members the archive is just these 22 bytes.
  Bytes end = "PK\x05\x06";
  le16(end, 0);
  le16(end, 0);
  le16(end, members.size());
  le16(end, members.size());
  le32(end, directory.size());
  le32(end, data.size());
  le16(end, 0);
  return data + directory + end;
}

// A name ending in a slash is a directory and does not count, so "dir/" beside "dir/data.csv" is
// still one file. Any other number is refused at opening, before a byte is read, with a message
// that names the files found.
TEST(InputSource, ZipArchivesOfOneFileOnly) {
  Bytes plain = sample_csv(100);
  struct Case {
    Bytes archive;
    const char *problem;  // null: reads as plain
  } cases[] = {
      {zip_of({{"data.csv", plain}}), nullptr},
      {zip_of({{"dir/", ""}, {"dir/data.csv", plain}}), nullptr},
      {zip_of({}), "the zip archive holds no file; it must hold exactly one"},
      {zip_of({{"a.csv", "x"}, {"b.csv", "y"}}),
       "the zip archive holds 2 files (\"a.csv\", \"b.csv\"); it must hold exactly one"},
  };
  for (const Case &c : cases) {
    Bytes path = temp_file_with(c.archive);
    InputSource input{};
    InputOrigin origin{path.c_str(), nullptr, 0, "/tmp", true};
    InputOpenResult result = input_open_pass(&input, &origin);
    if (c.problem == nullptr) {
      ASSERT_EQ(result, INPUT_OPENED) << input.problem;
      std::string failure;
      EXPECT_EQ(drain(input.pass, 100, &failure), plain);
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_EQ(result, INPUT_REFUSED);
      EXPECT_STREQ(input.problem, c.problem);
    }
    input_close(&input);
    remove(path.c_str());
  }
}

TEST(InputSource, AZipMemberThatDoesNotMatchItsCrcIsRefused) {
  Bytes archive = zip_of({{"data.csv", sample_csv(50)}});
  // The header takes 30 bytes and the name 8, so the data starts at 38 and this is its byte 22, a
  // zero in the first row's value that becomes a 1. The stored checksum stays as it was and no
  // longer matches.
  archive[60] ^= 1;  // a byte of the stored data
  Bytes path = temp_file_with(archive);
  TwoPasses passes = read_two_passes(path.c_str());
  // Both openings are still expected to succeed; the mismatch shows only once the data is read.
  EXPECT_NE(passes.failure.find("CRC"), std::string::npos) << passes.failure;
  remove(path.c_str());
}

}  // namespace
