# Helpers for the input tests: compressed copies made by the command-line
# tools, the resources a read may leave behind, and a loopback HTTP server.

skip_without_tool <- function(tool) {
  if (Sys.which(tool) == "") skip(paste("no", tool, "on this machine"))
}

# Runs a shell command line; fails the test when it fails.
run_shell <- function(command) {
  status <- system2("sh", c("-c", shQuote(command)))
  if (status != 0) stop("command failed: ", command)
}

# A compressed copy of `path` made by a command-line tool, written to `out`.
# `tool` is a command that writes its input compressed to standard output.
compress_with <- function(path, tool, out = tempfile()) {
  skip_without_tool(strsplit(tool, " ")[[1]][1])
  run_shell(sprintf("%s < %s > %s", tool, shQuote(path), shQuote(out)))
  out
}

# The tools and R's compressing connections, each as function(path, out).
COMPRESSORS <- list(
  gzip = function(path, out) compress_with(path, "gzip -c", out),
  bzip2 = function(path, out) compress_with(path, "bzip2 -c", out),
  xz = function(path, out) compress_with(path, "xz -c", out),
  zstd = function(path, out) compress_with(path, "zstd -q -c", out),
  zip = function(path, out) {
    skip_without_tool("zip")
    dir <- tempfile()
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    file.copy(path, file.path(dir, "data.csv"))
    # zip adds ".zip" to a name without it
    run_shell(sprintf("cd %s && zip -q archive.zip data.csv", shQuote(dir)))
    file.rename(file.path(dir, "archive.zip"), out)
    out
  },
  r_gzfile = function(path, out) copy_through(path, gzfile(out, "wb")),
  r_bzfile = function(path, out) copy_through(path, bzfile(out, "wb")),
  r_xzfile = function(path, out) copy_through(path, xzfile(out, "wb"))
)

copy_through <- function(path, con) {
  on.exit(close(con))
  writeBin(readBin(path, "raw", file.size(path)), con)
  summary(con)$description
}

# What a read could leave behind: descriptors of this process and files in
# the session's temporary directory.
open_resources <- function() {
  list(fd = length(list.files("/proc/self/fd")), temp = sort(list.files(tempdir())))
}

# Runs `expr` (errors are expected or not, as the caller says) and checks
# that no descriptor or temporary file was left behind.
expect_nothing_left <- function(expr) {
  skip_without_proc_fd()
  before <- open_resources()
  force(expr)
  expect_identical(open_resources(), before)
}

# Starts python3's HTTP server on a free loopback port, serving `dir`;
# returns its base URL and a function that stops it.
start_http_server <- function(dir) {
  skip_on_os("windows")
  skip_without_tool("python3")
  for (attempt in 1:5) {
    port <- sample(20000:60000, 1)
    log <- tempfile()
    pid <- system(sprintf("cd %s && exec python3 -m http.server %d --bind 127.0.0.1 >%s 2>&1 & echo $!",
                          shQuote(dir), port, shQuote(log)), intern = TRUE)
    url <- sprintf("http://127.0.0.1:%d", port)
    stop_server <- function() {
      tools::pskill(as.integer(pid))
      unlink(log)
    }
    for (wait in 1:50) {
      up <- tryCatch({
        con <- socketConnection("127.0.0.1", port, open = "r+b", timeout = 1)
        close(con)
        TRUE
      }, error = function(e) FALSE, warning = function(w) FALSE)
      if (up) return(list(url = url, stop = stop_server))
      Sys.sleep(0.1)
    }
    stop_server()
  }
  skip("could not start a loopback HTTP server")
}
