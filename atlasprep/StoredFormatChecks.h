// The stored-image check of each format family, one unit each; the
// dispatcher (StoredImageCheck.cxx) picks one by file name or magic number.
// Each returns the refusal, empty when the files hold every voxel the header
// claims. Every parser reads at most a bounded prefix of the file and
// refuses what it cannot make sense of; offsets and products are computed
// with overflow checks, so a hostile number can only lead to a refusal.
// Those given files set it to the files the image is stored in; with
// proveData false they only find those files (cheaply: no stream is
// inflated, no voxel counted).
#pragma once

#include <string>
#include <vector>

namespace atlasprep {

std::string checkNifti(const std::string &path, std::vector<std::string> &files, bool proveData);
std::string checkMetaImage(const std::string &path, std::vector<std::string> &files,
                           bool proveData);
std::string checkNrrd(const std::string &path, std::vector<std::string> &files, bool proveData);
std::string checkStimulate(const std::string &path, std::vector<std::string> &files,
                           bool proveData);
std::string checkVtk(const std::string &path);
std::string checkTiff(const std::string &path);
std::string checkPng(const std::string &path);
std::string checkJpeg(const std::string &path);
std::string checkBmp(const std::string &path);
std::string checkGipl(const std::string &path);
std::string checkMrc(const std::string &path);
std::string checkDicom(const std::string &path);

}  // namespace atlasprep
