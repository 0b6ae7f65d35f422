// SubSel (3-D only): scores every library subject by the normalized mutual
// information between the target image and the subject's image, compared in
// place (identity transform, linear interpolation), and writes the image and
// label paths of the NumSelect most similar subjects, most similar first.
#include <itkLinearInterpolateImageFunction.h>
#include <itkNormalizedMutualInformationHistogramImageToImageMetric.h>
#include <itkTranslationTransform.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageFile.h"
#include "ListFile.h"
#include "NumberText.h"
#include "TextOutputFile.h"

namespace atlasprep {

namespace {

constexpr int kSubSelArgumentCount = 7;
constexpr unsigned kHistogramBins = 256;  // per axis of the joint histogram

struct SubjectScore {
  float score;  // negated similarity: smaller is more similar; NaN when undefined
  std::uint32_t position;
};

// Ascending score, ties in list order; undefined scores after every number.
bool scoredBefore(const SubjectScore &a, const SubjectScore &b) {
  const bool aUndefined = std::isnan(a.score);
  const bool bUndefined = std::isnan(b.score);
  if (aUndefined != bUndefined) return bUndefined;
  if (!aUndefined && a.score != b.score) return a.score < b.score;
  return a.position < b.position;
}

// An image of one constant value has no value range, so its entropy is zero
// and the normalized mutual information with it is undefined.
template <typename ImageType>
bool hasSingleValue(const ImageType *image) {
  const float *voxels = image->GetBufferPointer();
  const float *end = voxels + image->GetBufferedRegion().GetNumberOfPixels();
  const auto [lowest, highest] = std::minmax_element(voxels, end);
  return lowest == end || *lowest == *highest;
}

bool readLists(const std::string &imageListPath, const std::string &labelListPath,
               std::vector<std::string> &images, std::vector<std::string> &labels) {
  for (const auto &[path, list] :
       {std::pair{&imageListPath, &images}, std::pair{&labelListPath, &labels}}) {
    if (!readListUntilEnd(*path, nullptr, *list)) {
      std::cerr << listFileProblem(*path);
      return false;
    }
  }
  return true;
}

// Writes both lists completely before either is moved into place, and moves
// them together, so that an old list never stays beside a new one.
bool writeChosenLists(const std::string &imageOutPath, const std::string &labelOutPath,
                      const std::string &imageText, const std::string &labelText,
                      const InputFiles &inputs) {
  TextOutputFile imageOut(imageOutPath);
  TextOutputFile labelOut(labelOutPath);
  for (auto &[file, text] : {std::pair{&imageOut, &imageText}, std::pair{&labelOut, &labelText}}) {
    if (!file->write(*text)) {
      std::cerr << "Problem writing list file : " << file->path() << "!\n";
      return false;
    }
  }
  const std::string problem = commitOutputs({&imageOut.staged(), &labelOut.staged()}, inputs);
  if (!problem.empty()) {
    std::cerr << "Problem writing list files : " << imageOutPath << " and " << labelOutPath << "!\n"
              << problem << "\n";
    return false;
  }
  return true;
}

}  // namespace

template <unsigned D>
int SubjectSelection(int argc, char *argv[]) {
  std::cout << argc << std::endl;
  if (argc != kSubSelArgumentCount) {
    std::cerr << kParameterMissedMessage;
    return kCommandFailed;
  }
  const std::string imageListPath = argv[1];
  const std::string labelListPath = argv[2];
  const std::string targetPath = argv[3];
  const int numSelect = wordToInt(argv[4]);
  const std::string imageOutPath = argv[5];
  const std::string labelOutPath = argv[6];
  if (sameFile(imageOutPath, labelOutPath)) {
    std::cerr << "The chosen image list and label list name one file : " << imageOutPath << "!\n";
    return kCommandFailed;
  }

  std::vector<std::string> images;
  std::vector<std::string> labels;
  if (!readLists(imageListPath, labelListPath, images, labels)) return kCommandFailed;
  if (images.size() != labels.size()) {
    std::cerr << "Num of Image list = " << images.size()
              << "should be equal with num of Label list = " << labels.size() << "\n";
    return kCommandFailed;
  }
  // A negative number counts as too large, as an unsigned comparison would.
  if (numSelect < 0 || static_cast<std::size_t>(numSelect) > images.size()) {
    std::cerr << "Selected subject = " << numSelect
              << " should not be large than the contained images!\n";
    return kCommandFailed;
  }

  using ImageType = FloatImage<D>;
  InputFiles inputs;
  const auto target = readCommandImage<D>(targetPath, ImageRole::kSubject);
  if (!target) return kCommandFailed;
  inputs.addRead(targetPath);

  using MetricType =
      itk::NormalizedMutualInformationHistogramImageToImageMetric<ImageType, ImageType>;
  using TransformType = itk::TranslationTransform<double, D>;
  using InterpolatorType = itk::LinearInterpolateImageFunction<ImageType, double>;
  auto metric = MetricType::New();
  metric->SetTransform(TransformType::New());
  metric->SetInterpolator(InterpolatorType::New());
  metric->SetFixedImage(target);
  metric->SetFixedImageRegion(target->GetBufferedRegion());
  // ITK 5.2 starts with an empty histogram size; 256 x 256 bins is the
  // metric's classic default.
  typename MetricType::HistogramSizeType histogramSize;
  histogramSize.SetSize(2);
  histogramSize.Fill(kHistogramBins);
  metric->SetHistogramSize(histogramSize);
  typename MetricType::TransformParametersType identity(D);
  identity.Fill(0.0);
  const bool targetHasSingleValue = hasSingleValue(target.GetPointer());

  std::vector<SubjectScore> scores;
  for (std::size_t subject = 0; subject < images.size(); ++subject) {
    const std::string &imagePath = images[subject];
    const auto image =
        readCommandImage<D>(imagePath, ImageRole::kSubject, voxelBytes<D>(target.GetPointer()));
    if (!image) return kCommandFailed;
    inputs.addRead(imagePath);
    metric->SetMovingImage(image);
    try {
      metric->Initialize();
    } catch (const std::exception &error) {
      std::cerr << "Exception catched !\n" << failureText(error) << "\n";
      return kCommandFailed;
    }
    double similarity;
    try {
      similarity = metric->GetValue(identity);
    } catch (const std::exception &error) {
      std::cerr << "Problem computing the similarity of image file : " << imagePath
                << "in SubjectSelection!\n"
                << failureText(error) << "\n";
      return kCommandFailed;
    }
    const bool undefined =
        targetHasSingleValue || hasSingleValue(image.GetPointer()) || !std::isfinite(similarity);
    scores.push_back(
        {undefined ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(-similarity),
         static_cast<std::uint32_t>(subject)});
    metric->SetMovingImage(nullptr);  // release it before the next one is read
  }
  std::sort(scores.begin(), scores.end(), scoredBefore);

  std::string imageText;
  std::string labelText;
  for (int rank = 0; rank < numSelect; ++rank) {
    imageText += images[scores[rank].position] + "\n";
    labelText += labels[scores[rank].position] + "\n";
  }
  if (!writeChosenLists(imageOutPath, labelOutPath, imageText, labelText, inputs)) {
    return kCommandFailed;
  }
  return kCommandComplete;
}

template int SubjectSelection<3>(int, char **);

}  // namespace atlasprep
