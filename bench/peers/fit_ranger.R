# One benchmark run of ranger (THREADS threads, default 1; bootstrap of n
# cases with replacement, min.node.size = nodesize, unordered factors split
# by partitions) on a prepared dataset folder (see peers.py). Prints one
# RESULT line like the other peers; the model's size in memory is
# object.size of the model, on disk the file saveRDS writes.
#
#   Rscript bench/peers/fit_ranger.R DATADIR NTREE MTRY NODESIZE [THREADS]
suppressPackageStartupMessages(library(ranger))

status_kib <- function(key) {
  line <- grep(paste0("^", key, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", line))
}
reset_peak <- function() cat("5", file = "/proc/self/clear_refs")

args <- commandArgs(trailingOnly = TRUE)
folder <- args[1]
ntree <- as.integer(args[2]); mtry <- as.integer(args[3]); nodesize <- as.integer(args[4])
threads <- if (length(args) >= 5) as.integer(args[5]) else 1L
meta <- scan(file.path(folder, "meta.txt"), quiet = TRUE)
p <- meta[1]; cat_counts <- meta[5:length(meta)]

read_part <- function(part) {
  n <- file.size(file.path(folder, paste0("y", part, ".i32"))) / 4
  x <- matrix(readBin(file.path(folder, paste0("x", part, ".f64")), "double", n * p, size = 8),
              nrow = n, ncol = p, byrow = TRUE)
  y <- readBin(file.path(folder, paste0("y", part, ".i32")), "integer", n, size = 4)
  x <- as.data.frame(x)
  # Categorical variables become factors over all their codes.
  for (m in which(cat_counts > 1)) x[[m]] <- factor(x[[m]], levels = seq_len(cat_counts[m]))
  list(x = x, y = factor(y, levels = seq_len(meta[2])))
}
train <- read_part("train")
test <- read_part("test")

before <- status_kib("VmRSS")
reset_peak()
start <- Sys.time()
model <- ranger(x = train$x, y = train$y, num.trees = ntree, mtry = mtry,
                min.node.size = nodesize, replace = TRUE, sample.fraction = 1,
                num.threads = threads, respect.unordered.factors = "partition",
                write.forest = TRUE, verbose = FALSE)
fit_s <- as.numeric(Sys.time() - start, units = "secs")
fit_peak_mib <- (status_kib("VmHWM") - before) / 1024
start <- Sys.time()
predicted <- predict(model, data = test$x, num.threads = threads)$predictions
predict_s <- as.numeric(Sys.time() - start, units = "secs")
model_mib <- as.numeric(object.size(model)) / 2^20
file <- tempfile(fileext = ".rds")
saveRDS(model, file)
model_disk_mib <- file.size(file) / 2^20
unlink(file)
cat(sprintf(paste("RESULT fit_s=%.6f predict_s=%.6f fit_peak_mib=%.1f oob_error=%.6f",
                  "test_error=%.6f model_mib=%.3f model_disk_mib=%.3f\n"),
            fit_s, predict_s, fit_peak_mib, model$prediction.error,
            mean(predicted != test$y), model_mib, model_disk_mib))
