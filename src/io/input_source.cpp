/*
 * Builds the chain of sources for each pass over the input and hands its bytes to the parser.
 * input_open_pass() picks the bottom of the chain: memory, a spool left by an earlier pass, or the
 * file, whose first bytes decide which decoder goes on top. When the input needs a copy for a
 * second pass, a spool writer wraps that chain. If check_whole is set, input_check_step() must be
 * called until it returns 0, which swaps the writer for a spool reader. The state lives in
 * InputSource, where `pass` owns the chain and `file` only points into it.
 */
#include "input_source.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "format.h"
#include "zip_source.h"

namespace {

// The file's size when it is a regular file (readable twice), else -1.
int64_t regular_file_size(FILE *file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return (int64_t)info.st_size;
}

FileIdentity identity_of(const struct stat &info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = (uint64_t)info.st_dev;
  identity.inode = (uint64_t)info.st_ino;
  identity.size = (int64_t)info.st_size;
#if defined(__APPLE__)
  identity.modified_seconds = (int64_t)info.st_mtimespec.tv_sec;
  identity.modified_nanoseconds = (int64_t)info.st_mtimespec.tv_nsec;
#else
  identity.modified_seconds = (int64_t)info.st_mtim.tv_sec;
  identity.modified_nanoseconds = (int64_t)info.st_mtim.tv_nsec;
#endif
  return identity;
}

// Leaves `known` out of the comparison, so callers test it first.
bool same_identity(const FileIdentity &a, const FileIdentity &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_seconds == b.modified_seconds &&
         a.modified_nanoseconds == b.modified_nanoseconds;
}

// Records the identity of the file a reading pass opened, or compares it
// with the one recorded. Only a regular file is read twice, and only it
// has an identity worth keeping.
bool check_identity(InputSource *input, FILE *file, bool record) {
  struct stat info;
  // Asks about the open stream, not the path, so the answer describes the very file this pass will
  // read even if the path is replaced meanwhile.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (record) {
    input->identity = identity_of(info);
    return true;
  }
  return !input->identity.known || same_identity(input->identity, identity_of(info));
}

// `format` must hold exactly one %s, for `detail`; a message too long for the buffer is cut.
InputOpenResult refuse(InputSource *input, const char *format, const char *detail) {
  snprintf(input->problem, sizeof input->problem, format, detail);
  return INPUT_REFUSED;
}

InputOpenResult out_of_memory(InputSource *input) {
  return refuse(input, "%s", "not enough memory to open the input");
}

// Opens the input file and stacks what its first bytes call for. Whether
// the pass must keep a copy for the next one is decided here too.
InputOpenResult open_file_chain(InputSource *input, const InputOrigin *origin, bool *keep_copy) {
  FILE *file = fopen(origin->path, "rb");
  if (file == nullptr) {
    // Saved at once, since a later library call may overwrite errno.
    input->open_errno = errno;
    return INPUT_CANNOT_OPEN;
  }
  if (!check_identity(input, file, origin->read_twice)) {
    fclose(file);
    return INPUT_CHANGED;
  }
  // From here raw owns the stream, so deleting raw also closes the file; the exits around this
  // line must still close it by hand.
  FileSource *raw = new (std::nothrow) FileSource(file);
  if (raw == nullptr) {
    fclose(file);
    return out_of_memory(input);
  }
  input->file_size = regular_file_size(file);
  unsigned char magic[FORMAT_MAGIC_SIZE];
  // Must come before any read of raw. The bytes stay in raw's peek buffer, so the decoder stacked
  // on it still sees the signature.
  size_t magic_len = raw->peek(magic, sizeof magic);
  InputFormat format = detect_format(magic, magic_len);

  ByteSource *chain = raw;
  if (format == FORMAT_ZIP) {
    if (input->file_size < 0) {
      delete raw;
      return refuse(input, "%s", "a zip archive can only be read from a regular file");
    }
    chain = open_zip_member(raw, input->problem, sizeof input->problem);
    if (chain == nullptr) return INPUT_REFUSED;
  } else if (format == FORMAT_ZSTD && !zstd_supported()) {
    delete raw;
    return refuse(input, "%s",
                  "it holds zstd-compressed data, and this build of tolvar has no zstd "
                  "support (libzstd was not found when it was installed)");
  } else if (format != FORMAT_PLAIN) {
    // The stage owns raw from this call on, also when it cannot be made, so raw is not deleted
    // here.
    chain = new_decoder(format, raw);
    if (chain == nullptr) return out_of_memory(input);
  }
  input->pass = chain;
  input->file = raw;
  // A plain regular file is read again; everything else once.
  *keep_copy = origin->read_twice && (format != FORMAT_PLAIN || input->file_size < 0);
  // For a read of two passes, a gzip file sets both flags, a plain pipe only keep_copy, and a
  // plain regular file neither. With a single pass both stay false.
  input->check_whole = *keep_copy && format != FORMAT_PLAIN;
  return INPUT_OPENED;
}

}  // namespace

InputOpenResult input_open_pass(InputSource *input, const InputOrigin *origin) {
  input_close_pass(input);
  input->problem[0] = '\0';

  if (origin->path == nullptr) {
    input->pass = new (std::nothrow) MemorySource(origin->text, origin->text_len);
    return input->pass != nullptr ? INPUT_OPENED : out_of_memory(input);
  }
  // An existing spool takes precedence over the path: the file is not opened again and its
  // identity is not compared.
  if (input->spool != nullptr) {
    input->pass = new_spool_reader(input->spool);
    if (input->pass != nullptr) return INPUT_OPENED;
    return refuse(input, "cannot write the temporary copy of the input: %s", strerror(errno));
  }

  bool keep_copy = false;
  InputOpenResult result = open_file_chain(input, origin, &keep_copy);
  if (result != INPUT_OPENED || !keep_copy) return result;
  input->spool = spool_create(origin->spool_directory);
  if (input->spool == nullptr)
    return refuse(input, "cannot create a temporary copy of the input: %s", strerror(errno));
  // The writer goes on top of the decoder, so the spool holds decompressed bytes and the next pass
  // needs no decoder.
  input->pass = new_spool_writer(input->pass, input->spool);
  if (input->pass == nullptr) return out_of_memory(input);
  return INPUT_OPENED;
}

size_t input_check_step(InputSource *input, void *buffer, size_t size) {
  size_t n = input->pass->read(buffer, size);
  if (n != 0 || input->pass->failure() != nullptr) return n;
  // All of it is in the spool, and sound: the pass goes on from there.
  input->check_whole = false;
  // Closes the chain that wrote the spool before a reader is opened on it; the spool itself
  // outlives the pass.
  input_close_pass(input);
  // Until now this was the size of the compressed file, if it was a regular one; from here it is
  // the number of bytes the parser will get.
  input->file_size = (int64_t)input->spool->written;
  input->pass = new_spool_reader(input->spool);
  if (input->pass == nullptr)
    snprintf(input->problem, sizeof input->problem,
             "cannot write the temporary copy of the input: %s", strerror(errno));
  return 0;
}

// Deleting the top of the chain deletes the sources below it too, so `file` would dangle if it
// were not cleared here.
void input_close_pass(InputSource *input) {
  input->check_whole = false;
  delete input->pass;
  input->pass = nullptr;
  input->file = nullptr;
}

// The pass goes first because it may still be reading or writing the spool.
void input_close(InputSource *input) {
  input_close_pass(input);
  spool_delete(input->spool);
  input->spool = nullptr;
}

// Follows the fread convention: the source counts bytes, and the division turns them back into
// items.
size_t input_read(void *dest, size_t size, size_t count, void *stream) {
  ByteSource *source = ((InputSource *)stream)->pass;
  if (size == 0 || source == nullptr) return 0;
  return source->read(dest, size * count) / size;
}

// A recorded problem comes first, as a refused open may leave no pass to ask. Each
// input_open_pass() clears it.
const char *input_failure(const InputSource *input) {
  if (input->problem[0] != '\0') return input->problem;
  return input->pass != nullptr ? input->pass->failure() : nullptr;
}

bool input_file_unchanged(const InputSource *input, const char *path) {
  // A pass over the spool reads the first pass's own copy, which the file
  // cannot change.
  if (!input->identity.known || path == nullptr || input->spool != nullptr) return true;
  struct stat info;
  // A path that can no longer be looked up counts as changed.
  return stat(path, &info) == 0 && same_identity(input->identity, identity_of(info));
}

namespace {

// Looks up input_->pass at each call instead of keeping the pointer, so stages stacked on it keep
// working when input_check_step() replaces the pass with a spool reader.
class PassReader : public ByteSource {
 public:
  explicit PassReader(InputSource *input) : input_(input) {}
  size_t read(void *dest, size_t size) override {
    return input_->pass != nullptr ? input_->pass->read(dest, size) : 0;
  }
  const char *failure() const override { return input_failure(input_); }
  uint64_t input_offset(uint64_t offset) const override {
    return input_->pass != nullptr ? input_->pass->input_offset(offset) : NO_OFFSET;
  }

 private:
  InputSource *input_;
};

}  // namespace

ByteSource *new_pass_reader(InputSource *input) { return new (std::nothrow) PassReader(input); }
