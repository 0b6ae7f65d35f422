// Image fixtures for the command-line tests: writing small images of any
// pixel type and geometry with ITK, and reading results back as float.
#pragma once

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageIOFactory.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <functional>
#include <string>

template <unsigned D>
struct Geometry {
  itk::Point<double, D> origin;
  itk::Vector<double, D> spacing;
  itk::Matrix<double, D, D> direction;
  Geometry() {
    origin.Fill(0.0);
    spacing.Fill(1.0);
    direction.SetIdentity();
  }
};

template <typename TPixel, unsigned D>
typename itk::Image<TPixel, D>::Pointer makeImage(
    const itk::Size<D> &size, const std::function<double(const itk::Index<D> &)> &value,
    const Geometry<D> &geometry = Geometry<D>()) {
  auto image = itk::Image<TPixel, D>::New();
  image->SetRegions(itk::ImageRegion<D>(size));
  image->SetOrigin(geometry.origin);
  image->SetSpacing(geometry.spacing);
  image->SetDirection(geometry.direction);
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<itk::Image<TPixel, D>> it(image,
                                                              image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it) it.Set(static_cast<TPixel>(value(it.GetIndex())));
  return image;
}

template <typename TImage>
void writeImage(const TImage *image, const std::string &path) {
  auto writer = itk::ImageFileWriter<TImage>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->Update();
}

template <typename TPixel, unsigned D>
void writeImage(const std::string &path, const itk::Size<D> &size,
                const std::function<double(const itk::Index<D> &)> &value,
                const Geometry<D> &geometry = Geometry<D>()) {
  writeImage(makeImage<TPixel, D>(size, value, geometry).GetPointer(), path);
}

template <unsigned D>
typename itk::Image<float, D>::Pointer readImage(const std::string &path) {
  auto reader = itk::ImageFileReader<itk::Image<float, D>>::New();
  reader->SetFileName(path);
  reader->Update();
  return reader->GetOutput();
}

// The pixel component type stored in an image file.
inline itk::IOComponentEnum storedComponentType(const std::string &path) {
  auto io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
  io->SetFileName(path);
  io->ReadImageInformation();
  return io->GetComponentType();
}
