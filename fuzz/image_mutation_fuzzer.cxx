// Mutation fuzzer of atlasprep's image reading, one format family at a time.
// Each seed is a folder of small valid files (an image and the data files its
// header names); each input is a copy of a seed with one of its files mutated
// (ImageMutation.h, shared with the fuzzer of image_read, image_read_fuzz.sh):
// cut short, bits flipped, bytes or integers of boundary values written over
// it, a number of its text header replaced, a piece deleted or repeated, or
// bytes appended. The input is then read by the body of the tool's reader
// (readFloatImageInThisProcess: the header checks, ITK's reader and the
// checks of its result) in a worker process that reads input after input,
// with the tool's own time bounds. The tool runs that body in a child process
// per read; the worker saves the fork per input, and when a read kills it
// (as it would kill the tool's child), the input is counted as refused by a
// stopped reader, kept, and a new worker starts.
//
// An input that is only a seed cut short must be refused unless it still
// reads as exactly the seed's image; an accepted input must give a
// consistent image. A read that outlasts the reader's own time bound by far
// is a hang and ends the run with the input left in the work folder.
//
// Usage: image_mutation_fuzzer CORPUS INPUTS_PER_FAMILY [RANDOM_SEED [FAMILY...]]
//        image_mutation_fuzzer --write-seeds CORPUS
// CORPUS holds one folder per family and one folder per seed in it; the file
// whose name starts with "image." is the one read.
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkNrrdImageIO.h>
#include <itkTIFFImageIO.h>
#include <itkVTKImageIO.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "ImageFile.h"
#include "ImageMutation.h"

namespace {

namespace fs = std::filesystem;
using Image3 = atlasprep::FloatImage<3>;

constexpr unsigned kToolHangSeconds = 120;  // far beyond the reader's own bound
using imagefuzz::readBytes;
using imagefuzz::writeBytes;

bool sameImage(const Image3 *a, const Image3 *b) {
  if (a->GetBufferedRegion() != b->GetBufferedRegion()) return false;
  const std::size_t voxels = a->GetBufferedRegion().GetNumberOfPixels();
  return std::memcmp(a->GetBufferPointer(), b->GetBufferPointer(), voxels * sizeof(float)) == 0;
}

bool consistent(const Image3 *image) {
  for (unsigned axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(image->GetOrigin()[axis]) || !std::isfinite(image->GetSpacing()[axis])) {
      return false;
    }
  }
  return image->GetBufferedRegion().GetNumberOfPixels() > 0 && image->GetBufferPointer() != nullptr;
}

// A read slower than this is kept for a look: the readers take milliseconds
// on the small seeds.
constexpr double kSlowReadSeconds = 1.0;

struct Tally {
  std::uint64_t inputs = 0, accepted = 0, refused = 0, readerStopped = 0, readerTimedOut = 0,
                truncatedAccepted = 0, inconsistent = 0, slowReads = 0;
  double slowestSeconds = 0;
  double seconds = 0;  // the whole family's
};

void keep(const fs::path &work, const fs::path &kept, const std::string &name) {
  std::error_code ignored;
  fs::create_directories(kept / name, ignored);
  for (const auto &entry : fs::directory_iterator(work)) {
    fs::copy(entry.path(), kept / name / entry.path().filename(),
             fs::copy_options::overwrite_existing, ignored);
  }
}

// What the worker reports for one input.
struct Verdict {
  std::uint8_t accepted;
  std::uint8_t sameAsSeed;
  std::uint8_t consistent;
  double seconds;
};

// A process that reads the input in the work folder each time it is asked.
class Worker {
 public:
  Worker(const std::vector<imagefuzz::SeedFiles> &seeds,
         const std::vector<Image3::Pointer> &seedImages, fs::path work)
      : seeds_(seeds), seedImages_(seedImages), work_(std::move(work)) {}
  ~Worker() { stop(); }

  enum class Ending { kAnswered, kStopped, kTimedOut };

  // Reads the input made from seed; a worker that dies on it is replaced.
  Ending read(std::size_t seed, Verdict &verdict) {
    if (pid_ < 0) start();
    const std::uint64_t request = seed;
    if (::write(requests_, &request, sizeof request) != sizeof request) return ended();
    pollfd answer{answers_, POLLIN, 0};
    if (::poll(&answer, 1, kToolHangSeconds * 1000) == 0) {
      std::cerr << "a read took more than " << kToolHangSeconds << " s: the input is in " << work_
                << std::endl;
      std::exit(1);
    }
    if (::read(answers_, &verdict, sizeof verdict) != sizeof verdict) return ended();
    return Ending::kAnswered;
  }

 private:
  void start() {
    int requests[2];
    int answers[2];
    if (::pipe(requests) != 0 || ::pipe(answers) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      serve(requests[0], answers[1]);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
  }

  [[noreturn]] void serve(int requests, int answers) {
    ::signal(SIGALRM, SIG_DFL);
    std::uint64_t seed;
    while (::read(requests, &seed, sizeof seed) == sizeof seed) {
      const auto start = std::chrono::steady_clock::now();
      ::alarm(atlasprep::kHeaderReadSeconds);
      Verdict verdict{0, 0, 0, 0.0};
      try {
        const fs::path image = work_ / seeds_[seed].files[0].filename();
        const auto read = atlasprep::readFloatImageInThisProcess<3>(
            image.string(), {[](unsigned seconds) { ::alarm(seconds); },
                             [](std::uint64_t bytes) { atlasprep::limitAddressSpace(bytes); }});
        verdict.accepted = 1;
        verdict.sameAsSeed = sameImage(read.GetPointer(), seedImages_[seed].GetPointer());
        verdict.consistent = consistent(read.GetPointer());
      } catch (const std::exception &) {
      }
      ::alarm(0);
      verdict.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (::write(answers, &verdict, sizeof verdict) != sizeof verdict) break;
    }
    ::_exit(0);
  }

  Ending ended() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    closePipes();
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? Ending::kTimedOut
                                                              : Ending::kStopped;
  }

  void closePipes() {
    ::close(requests_);
    ::close(answers_);
  }

  void stop() {
    if (pid_ < 0) return;
    closePipes();  // the worker sees the end of its requests and leaves
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::vector<imagefuzz::SeedFiles> &seeds_;
  const std::vector<Image3::Pointer> &seedImages_;  // each seed read intact
  fs::path work_;
  pid_t pid_ = -1;
  int requests_ = -1;
  int answers_ = -1;
};

Tally fuzzFamily(const fs::path &family, std::uint64_t inputs, std::uint32_t randomSeed,
                 const fs::path &work, const fs::path &kept) {
  imagefuzz::MutatedInputs mutated(family, randomSeed);
  std::vector<Image3::Pointer> seedImages;
  for (const auto &seed : mutated.seeds()) {
    seedImages.push_back(atlasprep::readFloatImage<3>(seed.files[0].string()));  // seeds must read
  }
  Tally tally;
  const auto start = std::chrono::steady_clock::now();
  Worker worker(mutated.seeds(), seedImages, work);
  for (std::uint64_t n = 0; n < inputs; ++n) {
    const imagefuzz::MutatedInput input = mutated.writeNext(work);
    Verdict verdict{};
    const Worker::Ending ending = worker.read(input.seed, verdict);
    ++tally.inputs;
    const std::string name = family.filename().string() + "-" + std::to_string(n);
    if (ending != Worker::Ending::kAnswered) {
      ++tally.refused;
      const bool timedOut = ending == Worker::Ending::kTimedOut;
      ++(timedOut ? tally.readerTimedOut : tally.readerStopped);
      keep(work, kept, (timedOut ? "reader-timed-out-" : "reader-stopped-") + name);
      continue;
    }
    tally.slowestSeconds = std::max(tally.slowestSeconds, verdict.seconds);
    if (verdict.seconds > kSlowReadSeconds) {
      ++tally.slowReads;
      keep(work, kept, "slow-read-" + name);
    }
    if (verdict.accepted) {
      ++tally.accepted;
      if (input.truncatedOnly && !verdict.sameAsSeed) {
        ++tally.truncatedAccepted;
        keep(work, kept, "truncated-accepted-" + name);
      }
      if (!verdict.consistent) {
        ++tally.inconsistent;
        keep(work, kept, "inconsistent-" + name);
      }
    } else {
      ++tally.refused;
    }
  }
  tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return tally;
}

// ------------------------------------------------------------ seed writing

template <typename TPixel, unsigned D>
void writeSeed(const fs::path &folder, const std::string &name, itk::Size<D> size,
               itk::ImageIOBase *io = nullptr, bool compressed = false) {
  using ImageType = itk::Image<TPixel, D>;
  auto image = ImageType::New();
  image->SetRegions(itk::ImageRegion<D>(size));
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it) {
    long value = 0;
    for (unsigned axis = 0; axis < D; ++axis) value = value * 7 + it.GetIndex()[axis];
    it.Set(static_cast<TPixel>(value % 200));
  }
  fs::create_directories(folder);
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetFileName((folder / name).string());
  writer->SetInput(image);
  if (io) writer->SetImageIO(io);
  writer->SetUseCompression(compressed);
  writer->Update();
}

void writeSeeds(const fs::path &corpus) {
  const itk::Size<3> volume{{6, 5, 4}};
  const itk::Size<2> slice{{9, 7}};
  writeSeed<short, 3>(corpus / "nifti/single", "image.nii", volume);
  writeSeed<short, 3>(corpus / "nifti/gzip", "image.nii.gz", volume, nullptr, true);
  writeSeed<float, 3>(corpus / "nifti/pair", "image.hdr", volume);
  writeSeed<unsigned char, 2>(corpus / "nifti/flat", "image.nii", slice);
  writeSeed<short, 3>(corpus / "metaimage/local", "image.mha", volume);
  writeSeed<float, 3>(corpus / "metaimage/separate", "image.mhd", volume);
  writeSeed<short, 3>(corpus / "metaimage/compressed", "image.mha", volume, nullptr, true);
  // Slices listed one file each, as MetaImage's LIST data file reads them.
  const fs::path list = corpus / "metaimage/list";
  fs::create_directories(list);
  writeBytes(list / "image.mhd",
             "ObjectType = Image\nNDims = 3\nDimSize = 6 5 4\nElementType = MET_UCHAR\n"
             "ElementDataFile = LIST\nslice0.raw\nslice1.raw\nslice2.raw\nslice3.raw\n");
  for (int k = 0; k < 4; ++k) {
    std::string bytes(30, '\0');
    for (int i = 0; i < 30; ++i) bytes[i] = static_cast<char>(k * 30 + i);
    writeBytes(list / ("slice" + std::to_string(k) + ".raw"), bytes);
  }
  writeSeed<short, 3>(corpus / "nrrd/attached", "image.nrrd", volume);
  writeSeed<float, 3>(corpus / "nrrd/detached", "image.nhdr", volume);
  writeSeed<short, 3>(corpus / "nrrd/gzip", "image.nrrd", volume, nullptr, true);
  writeSeed<short, 3>(corpus / "vtk/binary", "image.vtk", volume);
  auto ascii = itk::VTKImageIO::New();
  ascii->SetFileTypeToASCII();
  writeSeed<short, 3>(corpus / "vtk/ascii", "image.vtk", volume, ascii);
  writeSeed<unsigned char, 2>(corpus / "tiff/plain", "image.tif", slice);
  writeSeed<unsigned short, 3>(corpus / "tiff/pages", "image.tif", volume);
  writeSeed<unsigned char, 2>(corpus / "tiff/compressed", "image.tif", slice, nullptr, true);
  writeSeed<unsigned char, 2>(corpus / "png/gray", "image.png", slice);
  writeSeed<unsigned short, 2>(corpus / "png/wide", "image.png", slice);
  writeSeed<unsigned char, 2>(corpus / "jpeg/gray", "image.jpg", slice);
  writeSeed<unsigned char, 2>(corpus / "bmp/gray", "image.bmp", slice);
  // Formats beyond the eight whose headers the tool parses in full.
  writeSeed<short, 3>(corpus / "gipl/plain", "image.gipl", volume);
  writeSeed<short, 3>(corpus / "gipl/gzip", "image.gipl.gz", volume);
  writeSeed<short, 3>(corpus / "mrc/plain", "image.mrc", volume);
  writeSeed<float, 3>(corpus / "stimulate/pair", "image.spr", volume);
  // The writer records the data file's full path; the copies in the work
  // folder must name their own (and only the header's name starts "image.").
  const fs::path stimulate = corpus / "stimulate/pair";
  fs::rename(stimulate / "image.sdt", stimulate / "data.sdt");
  std::string header = readBytes(stimulate / "image.spr");
  const std::size_t name = header.find("stimFileName: ");
  header.replace(name, header.find('\n', name) - name, "stimFileName: data.sdt");
  writeBytes(stimulate / "image.spr", header);
  writeSeed<unsigned char, 2>(corpus / "biorad/slice", "image.pic", slice);
  writeSeed<short, 3>(corpus / "hdf5/volume", "image.h5", volume);
  writeSeed<short, 3>(corpus / "minc/volume", "image.mnc", volume);
  writeSeed<short, 2>(corpus / "dicom/slice", "image.dcm", slice);
  writeSeed<unsigned char, 2>(corpus / "jpeg2000/slice", "image.jp2", slice);
  writeSeed<unsigned char, 2>(corpus / "lsm/slice", "image.lsm", slice);
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    writeSeeds(argv[2]);
    return 0;
  }
  if (argc < 3) {
    std::cerr << "usage: image_mutation_fuzzer CORPUS INPUTS_PER_FAMILY [RANDOM_SEED [FAMILY...]]\n"
                 "       image_mutation_fuzzer --write-seeds CORPUS\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a worker that died is seen by its closed pipe
  const fs::path corpus = argv[1];
  const std::uint64_t inputs = std::stoull(argv[2]);
  const std::uint32_t randomSeed = argc > 3 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1;
  std::vector<std::string> families;
  for (int i = 4; i < argc; ++i) families.push_back(argv[i]);
  if (families.empty()) {
    for (const auto &entry : fs::directory_iterator(corpus)) {
      families.push_back(entry.path().filename().string());
    }
    std::sort(families.begin(), families.end());
  }
  const fs::path base =
      fs::temp_directory_path() / ("atlasprep-image-fuzz-" + std::to_string(::getpid()));
  const fs::path work = base / "input";
  const fs::path kept = base / "kept";
  std::cout << "inputs are written to " << work << "; inputs worth a look are kept in " << kept
            << std::endl;
  bool failed = false;
  for (const auto &family : families) {
    const Tally t = fuzzFamily(corpus / family, inputs, randomSeed, work, kept);
    std::cout << family << ": " << t.inputs << " inputs, " << t.accepted << " accepted, "
              << t.refused << " refused (reader stopped by a signal " << t.readerStopped
              << ", reader out of time " << t.readerTimedOut << "), truncated files accepted "
              << t.truncatedAccepted << ", inconsistent images " << t.inconsistent
              << ", slowest read " << t.slowestSeconds << " s, reads over " << kSlowReadSeconds
              << " s " << t.slowReads << ", " << t.inputs / t.seconds << " inputs/s" << std::endl;
    failed = failed || t.truncatedAccepted > 0 || t.inconsistent > 0;
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return failed ? 1 : 0;
}
