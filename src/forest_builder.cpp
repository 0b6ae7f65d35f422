// The parallel trainer and predictor (see forest_builder.h). Workers grow
// (or replay) trees and hand one record per tree to the calling thread,
// which adds the records to the forest strictly in tree order, prints the
// progress and polls for the user's interrupt. Workers never call the host.
#include "forest_builder.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "classTree.h"
#include "host.h"
#include "interrupt.h"
#include "rfutils.h"
#include "scratch.h"
#include "tree_stages.h"
#include "twister.h"

namespace scalable {

using forest::colMajor;
using forest::TreeSlot;
using stages::Settings;

int CompactTrees::largest() const {
  int most = 0;
  for (int i = 0; i < count(); ++i) most = std::max(most, size(i));
  return most;
}

TreeSlot CompactTrees::slot(int i) const {
  return TreeSlot{const_cast<int *>(nodestatus.data()), const_cast<int *>(bestvar.data()),
                  const_cast<int *>(treemap.data()), const_cast<int *>(nodeclass.data()),
                  const_cast<double *>(xbestsplit.data())}
      .at(start[i]);
}

ForestView CompactTrees::view() const {
  ForestView view;
  view.nodestatus = nodestatus.data();
  view.bestvar = bestvar.data();
  view.nodeclass = nodeclass.data();
  view.treemap = treemap.data();
  view.xbestsplit = xbestsplit.data();
  for (int i = 0; i < count(); ++i) {
    view.start.push_back(start[i]);
    view.sizes.push_back(size(i));
  }
  return view;
}

void CompactTrees::append(const CompactTrees &other) {
  if (start.empty()) start.push_back(0);
  const std::int64_t base = start.back();
  for (int i = 1; i <= other.count(); ++i) start.push_back(base + other.start[i]);
  nodestatus.insert(nodestatus.end(), other.nodestatus.begin(), other.nodestatus.end());
  bestvar.insert(bestvar.end(), other.bestvar.begin(), other.bestvar.end());
  nodeclass.insert(nodeclass.end(), other.nodeclass.begin(), other.nodeclass.end());
  treemap.insert(treemap.end(), other.treemap.begin(), other.treemap.end());
  xbestsplit.insert(xbestsplit.end(), other.xbestsplit.begin(), other.xbestsplit.end());
}

int decideClass(const double *votes, const double *cutoff, int nclass) {
  int decided = 0;
  double best = 0.0;
  for (int j = 0; j < nclass; ++j) {
    if (votes[j] <= 0.0) continue;
    const double score = votes[j] / cutoff[j];
    if (decided == 0 || score > best) {
      decided = j + 1;
      best = score;
    }
  }
  return decided;
}

namespace {

// Trees are taken at most this many per worker ahead of the oldest tree not
// yet added, so that waiting records stay few.
constexpr int kRecordsAheadPerWorker = 4;
// The calling thread looks for the user's interrupt this often.
constexpr std::chrono::milliseconds kPollInterval{50};
// Presorting hands each thread at least this many variables, enough for the
// presort's radix sort (see presortRows).
constexpr int kMinPresortShare = 32;
// Prediction hands out cases in chunks of at least this many.
constexpr int kMinPredictionChunk = 1024;

// Marks the calling thread as a worker: its scratch comes from the C
// allocator, and the host's asynchronous signals (the user's Ctrl-C among
// them) go to the host's own thread, never to this one.
void becomeWorker() {
  engine::onWorkerThread = true;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

Settings settingsFor(const TrainingProblem &p) {
  Settings s{};
  s.addClass = p.addClass;
  s.imp = p.importance;
  s.localImp = p.importance && p.localImportance;
  s.iprox = p.proximity;
  s.oobprox = p.proximity && p.oobProximity;
  s.keepf = true;
  s.replace = p.replace;
  s.stratify = p.strata != nullptr;
  s.keepInbag = p.keepInbag;
  s.mdim = p.mdim;
  s.nsample0 = p.nsample;
  s.nsample = p.addClass ? 2 * p.nsample : p.nsample;
  s.nclass = p.addClass ? 2 : p.nclass;
  s.ntree = p.ntree;
  s.mtry = p.mtry;
  s.ndsize = p.nodesize;
  s.testdat = p.xts != nullptr;
  s.ntest = s.testdat ? p.ntest : 0;
  s.labelts = s.testdat && p.clts != nullptr;
  s.maxcat = p.maxcat;
  std::int64_t nsum = 0;
  for (int size : p.sampsize) nsum += size;
  s.nrnodes = static_cast<int>(2 * (nsum / p.nodesize) + 1);
  s.useWt = p.classwt != nullptr ? 1 : 0;
  s.trace = p.trace > 0 ? p.trace : p.ntree + 1;
  s.near = s.iprox ? s.nsample0 : 1;
  s.mimp = s.imp ? s.mdim : 1;
  s.partitionRatio = p.partitionRatio;
  return s;
}

// Presorts the variables in equal shares on up to `threads` threads (rows of
// different variables are disjoint); rethrows the first failure.
void presortOnThreads(stages::PresortedTables &tables, const Settings &s, const double *x,
                      const int *cat, int threads) {
  const int workers = std::max(1, std::min(threads, s.mdim / kMinPresortShare));
  if (workers == 1) {
    tables.build(s, x, cat);
    return;
  }
  std::mutex failureMutex;
  std::exception_ptr failure;
  std::vector<std::thread> pool;
  const int share = (s.mdim + workers - 1) / workers;
  for (int first = 0; first < s.mdim; first += share) {
    const int end = std::min(s.mdim, first + share);
    pool.emplace_back([&, first, end] {
      becomeWorker();
      try {
        tables.build(s, x, cat, first, end);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    });
  }
  for (std::thread &thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// What the whole call shares, read-only once the workers start.
struct SharedInputs {
  Settings s;
  std::vector<int> cl;          // nsample (the synthetic class added when unsupervised)
  std::vector<double> classwt;  // nclass: weight of one case of each class
  std::vector<double> cutoff;   // nclass
  std::unique_ptr<stages::StrataLists> strata;
  std::unique_ptr<stages::PresortedTables> tables;  // null when every worker sorts its own

  SharedInputs(const TrainingProblem &p, bool presort) : s(settingsFor(p)) {
    if (p.addClass) {
      cl.assign(s.nsample, 1);
      std::fill(cl.begin() + s.nsample0, cl.end(), 2);
    } else {
      cl.assign(p.cl, p.cl + s.nsample);
    }
    std::vector<int> classFreq(s.nclass, 0);
    for (int n = 0; n < s.nsample; ++n) ++classFreq[cl[n] - 1];
    classwt.assign(s.nclass, 0.0);
    if (p.classwt != nullptr) std::copy(p.classwt, p.classwt + s.nclass, classwt.begin());
    normClassWt(cl.data(), s.nsample, s.nclass, s.useWt, classwt.data(), classFreq.data());
    if (p.cutoff != nullptr) {
      cutoff.assign(p.cutoff, p.cutoff + s.nclass);
    } else {
      cutoff.assign(s.nclass, 1.0 / s.nclass);
    }
    strata = std::make_unique<stages::StrataLists>(s, p.strata);
    if (presort && !p.addClass) {
      tables = std::make_unique<stages::PresortedTables>(s, p.cat);
      presortOnThreads(*tables, s, p.x, p.cat, p.threads);
    }
  }
};

// Everything one tree hands to the calling thread.
struct TreeRecord {
  int tree = -1;
  CompactTrees nodes;
  std::vector<double> gini;            // mdim
  std::vector<double> imp, impSq;      // mdim x (nclass + 1)
  std::vector<int> oobCase, oobClass;  // out-of-bag cases and their classes
  std::vector<int> testClass, testNode;
  std::vector<int> node;    // terminal node of every real case (proximity)
  std::vector<char> inBag;  // nsample0 (proximity restricted to out-of-bag pairs, in-bag matrix)
};

// One thread's grower: the workspace of the stages, a slot of full capacity,
// and its own copy of the data when synthetic cases are drawn per tree.
class Worker {
 public:
  Worker(const TrainingProblem &p, const SharedInputs &shared, bool growing)
      : p_(p),
        s_(shared.s),
        ownX_(p.addClass ? static_cast<std::size_t>(s_.cells()) : 0),
        ownTables_(p.addClass && growing ? std::make_unique<stages::PresortedTables>(s_, p.cat)
                                         : nullptr),
        work_(s_, shared.strata.get(), stages::readsUnpartitioned(s_, p.cat)),
        capacity_(growing ? s_.nrnodes : 0),
        nodestatus_(capacity_),
        bestvar_(capacity_),
        treemap_(2 * static_cast<std::size_t>(capacity_)),
        nodeclass_(capacity_),
        xbestsplit_(capacity_),
        impmat_(s_.localImp ? static_cast<std::size_t>(s_.cells()) : 0) {
    if (p.addClass) {
      std::copy(p.x, p.x + static_cast<std::ptrdiff_t>(s_.mdim) * s_.nsample0, ownX_.begin());
    }
    inputs_ = {p.addClass ? ownX_.data() : p.x,
               shared.cl.data(),
               p.cat,
               shared.classwt.data(),
               p.sampsize.data(),
               shared.strata.get(),
               ownTables_ ? ownTables_.get() : shared.tables.get()};
  }

  // Casewise importance counts of every tree this worker grew.
  const std::vector<double> &impmat() const { return impmat_; }

  void grow(int t, TreeRecord &r) {
    MersenneTwister rng;
    rng.seedTree(p_.seed, static_cast<std::uint64_t>(t));
    r.tree = t;
    drawSyntheticCases(rng);
    if (ownTables_) ownTables_->build(s_, ownX_.data(), p_.cat);
    stages::drawSample(s_, inputs_, work_, rng);
    const TreeSlot slot{nodestatus_.data(), bestvar_.data(), treemap_.data(), nodeclass_.data(),
                        xbestsplit_.data()};
    clearSlot(lastSize_);
    r.gini.assign(s_.mdim, 0.0);
    int treeSize = 0;
    stages::growSampledTree(s_, inputs_, work_, slot, treeSize, r.gini.data(), rng);
    lastSize_ = treeSize;
    keepNodes(slot, treeSize, r.nodes);
    classify(slot, treeSize, r);
    if (s_.imp) {
      const std::size_t cells = static_cast<std::size_t>(s_.mdim) * (s_.nclass + 1);
      r.imp.assign(cells, 0.0);
      r.impSq.assign(cells, 0.0);
      stages::countOutOfBagVotes(s_, inputs_, work_);
      stages::importanceStep(s_, inputs_, work_, slot, treeSize, rng,
                             {r.imp.data(), r.impSq.data(), impmat_.data()});
    }
  }

  // The votes of a tree grown before: the sample drawn again from the
  // tree's stream, its cases classified with the kept nodes.
  void replay(int t, const TreeSlot &slot, int treeSize, TreeRecord &r) {
    MersenneTwister rng;
    rng.seedTree(p_.seed, static_cast<std::uint64_t>(t));
    r.tree = t;
    drawSyntheticCases(rng);
    stages::drawSample(s_, inputs_, work_, rng);
    classify(slot, treeSize, r);
  }

 private:
  void drawSyntheticCases(MersenneTwister &rng) {
    if (!p_.addClass) return;
    createSyntheticCases(ownX_.data(), s_.nsample0, s_.nsample, s_.mdim, rng);
  }

  void clearSlot(int used) {
    std::fill(nodestatus_.begin(), nodestatus_.begin() + used, 0);
    std::fill(bestvar_.begin(), bestvar_.begin() + used, 0);
    std::fill(nodeclass_.begin(), nodeclass_.begin() + used, 0);
    std::fill(xbestsplit_.begin(), xbestsplit_.begin() + used, 0.0);
    std::fill(treemap_.begin(), treemap_.begin() + 2 * static_cast<std::ptrdiff_t>(used), 0);
  }

  static void keepNodes(const TreeSlot &slot, int treeSize, CompactTrees &nodes) {
    nodes.start = {0, treeSize};
    nodes.nodestatus.assign(slot.nodestatus, slot.nodestatus + treeSize);
    nodes.bestvar.assign(slot.bestvar, slot.bestvar + treeSize);
    nodes.nodeclass.assign(slot.nodeclass, slot.nodeclass + treeSize);
    nodes.treemap.assign(slot.treemap, slot.treemap + 2 * static_cast<std::ptrdiff_t>(treeSize));
    nodes.xbestsplit.assign(slot.xbestsplit, slot.xbestsplit + treeSize);
  }

  // Test and training cases down the tree: the out-of-bag classes, the
  // terminal nodes the proximities need and the sample's in-bag marks.
  void classify(const TreeSlot &slot, int treeSize, TreeRecord &r) {
    if (s_.testdat) {
      r.testClass.assign(s_.ntest, 0);
      r.testNode.assign(s_.ntest, 0);
      predictClassTree(const_cast<double *>(p_.xts), s_.ntest, s_.mdim, slot.treemap,
                       slot.nodestatus, slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize,
                       const_cast<int *>(p_.cat), s_.nclass, r.testClass.data(), r.testNode.data(),
                       s_.maxcat);
    }
    stages::predictTrainingCases(s_, inputs_, work_, slot, treeSize, s_.iprox);
    r.oobCase.assign(work_.oobCases.get(), work_.oobCases.get() + work_.noob);
    r.oobClass.resize(work_.noob);
    for (int i = 0; i < work_.noob; ++i) r.oobClass[i] = work_.jtr[r.oobCase[i]];
    if (s_.iprox) r.node.assign(work_.nodex.get(), work_.nodex.get() + s_.nsample0);
    if (s_.oobprox || s_.keepInbag) {
      r.inBag.resize(s_.nsample0);
      for (int n = 0; n < s_.nsample0; ++n) r.inBag[n] = work_.jin[n] != 0 ? 1 : 0;
    }
  }

  const TrainingProblem &p_;
  const Settings &s_;
  std::vector<double> ownX_;
  std::unique_ptr<stages::PresortedTables> ownTables_;
  stages::TrainingInputs inputs_{};
  stages::TreeWorkspace work_;
  int capacity_;
  std::vector<int> nodestatus_, bestvar_, treemap_, nodeclass_;
  std::vector<double> xbestsplit_;
  int lastSize_ = 0;
  std::vector<double> impmat_;
};

// Runs produce(worker, t, record) for t = first..last on the workers'
// threads and consume(record) on the calling thread in increasing t. Stops
// early, freeing everything, on the first exception of a worker (rethrown
// here) or on the user's interrupt (engine::Interrupted).
template <typename Produce, typename Consume>
void runInTreeOrder(int first, int last, std::vector<std::unique_ptr<Worker>> &workers,
                    Produce produce, Consume consume) {
  std::mutex mutex;
  std::condition_variable recordReady;
  std::condition_variable slotFree;
  std::map<int, TreeRecord> ready;
  int nextToTake = first;
  int nextToAdd = first;
  bool stop = false;
  std::exception_ptr failure;
  const int ahead = kRecordsAheadPerWorker * static_cast<int>(workers.size());

  auto work = [&](Worker &worker) {
    becomeWorker();
    for (;;) {
      int t = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        slotFree.wait(lock,
                      [&] { return stop || nextToTake > last || nextToTake < nextToAdd + ahead; });
        if (stop || nextToTake > last) return;
        t = nextToTake++;
      }
      TreeRecord record;
      try {
        produce(worker, t, record);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
        recordReady.notify_all();
        slotFree.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex);
      ready.emplace(t, std::move(record));
      recordReady.notify_all();
    }
  };

  std::vector<std::thread> threads;
  auto stopAll = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    slotFree.notify_all();
    for (std::thread &thread : threads) {
      if (thread.joinable()) thread.join();
    }
  };
  try {
    for (auto &worker : workers) threads.emplace_back(work, std::ref(*worker));
    bool interrupted = false;
    while (nextToAdd <= last) {
      TreeRecord record;
      {
        std::unique_lock<std::mutex> lock(mutex);
        recordReady.wait_for(lock, kPollInterval,
                             [&] { return failure || ready.count(nextToAdd) != 0; });
        if (failure) break;
        const auto found = ready.find(nextToAdd);
        if (found == ready.end()) {
          lock.unlock();
          if (engine::interruptRequested()) {
            interrupted = true;
            break;
          }
          continue;
        }
        record = std::move(found->second);
        ready.erase(found);
      }
      consume(record);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++nextToAdd;
      }
      slotFree.notify_all();
      if (engine::interruptRequested()) {
        interrupted = true;
        break;
      }
    }
    stopAll();
    if (failure) std::rethrow_exception(failure);
    if (interrupted) throw engine::Interrupted();
  } catch (...) {
    stopAll();
    throw;
  }
}

int workerCount(const TrainingProblem &p, int trees) {
  return std::max(1, std::min(p.threads, trees));
}

// The out-of-bag or test votes of every case, the class each case gets from
// them, and the error rates after each tree. Adding one vote can change a
// case's class only to the voted class, so a tree costs one step per vote.
class VoteTally {
 public:
  VoteTally(int ncase, int nclass, const std::vector<double> &cutoff, const int *labels)
      : nclass_(nclass),
        cutoff_(cutoff),
        labels_(labels),
        votes_(static_cast<std::size_t>(nclass) * ncase, 0.0),
        voteCount_(ncase, 0),
        decided_(ncase, 0),
        casesOfClass_(nclass, 0),
        errorsOfClass_(nclass, 0) {}

  // One vote for class c (1-based; 0 casts none) on case n.
  void add(int n, int c) {
    if (c == 0) return;
    double *v = votes_.data() + colMajor(0, n, nclass_);
    v[c - 1] += 1.0;
    const int label = labels_ != nullptr ? labels_[n] : 0;
    if (voteCount_[n]++ == 0 && label != 0) {
      ++casesWithVotes_;
      ++casesOfClass_[label - 1];
    }
    const int before = decided_[n];
    int after = before;
    if (before == 0) {
      after = c;
    } else if (c != before) {
      const double challenger = v[c - 1] / cutoff_[c - 1];
      const double holder = v[before - 1] / cutoff_[before - 1];
      if (challenger > holder || (challenger == holder && c < before)) after = c;
    }
    decided_[n] = after;
    if (label == 0) return;
    const int wasWrong = before != label && voteCount_[n] > 1 ? 1 : 0;
    const int isWrong = after != label ? 1 : 0;
    errors_ += isWrong - wasWrong;
    errorsOfClass_[label - 1] += isWrong - wasWrong;
  }

  // Error rates, overall then per class (0/0 gives NaN): over the cases
  // with votes, or, given the number of cases of each class, over all cases
  // (a case without votes has class 0, which is wrong).
  void writeRates(double *rates, const std::vector<int> *casesPerClass) const {
    if (casesPerClass == nullptr) {
      rates[0] = static_cast<double>(errors_) / casesWithVotes_;
      for (int k = 0; k < nclass_; ++k) {
        rates[k + 1] = static_cast<double>(errorsOfClass_[k]) / casesOfClass_[k];
      }
      return;
    }
    const int ncase = static_cast<int>(voteCount_.size());
    rates[0] = static_cast<double>(errors_ + ncase - casesWithVotes_) / ncase;
    for (int k = 0; k < nclass_; ++k) {
      const int all = (*casesPerClass)[k];
      rates[k + 1] = static_cast<double>(errorsOfClass_[k] + all - casesOfClass_[k]) / all;
    }
  }

  const std::vector<double> &votes() const { return votes_; }
  const std::vector<int> &decided() const { return decided_; }
  const std::vector<int> &voteCount() const { return voteCount_; }

 private:
 private:
  int nclass_;
  const std::vector<double> &cutoff_;
  const int *labels_;
  std::vector<double> votes_;
  std::vector<int> voteCount_;
  std::vector<int> decided_;
  int casesWithVotes_ = 0;
  std::vector<int> casesOfClass_;
  int errors_ = 0;
  std::vector<int> errorsOfClass_;
};

// Adds one tree's co-occurrence counts to a proximity matrix (rows x rows)
// through lists of the cases in each terminal node, so that a tree costs the
// sum of its squared leaf populations instead of rows squared.
class LeafLists {
 public:
  void build(const int *node, int count, int treeSize) {
    start_.assign(treeSize + 2, 0);
    for (int i = 0; i < count; ++i) ++start_[node[i] + 1];
    for (int k = 1; k <= treeSize + 1; ++k) start_[k] += start_[k - 1];
    members_.resize(count);
    std::vector<int> filled(start_.begin(), start_.end() - 1);
    for (int i = 0; i < count; ++i) members_[filled[node[i]]++] = i;
  }
  // Cases (0-based) in terminal node k (1-based).
  const int *begin(int k) const { return members_.data() + start_[k]; }
  const int *end(int k) const { return members_.data() + start_[k + 1]; }

 private:
  std::vector<int> start_;
  std::vector<int> members_;
};

// The calling thread's side of a training call: adds each tree's record to
// the forest in tree order.
class Assembler {
 public:
  // wholeForest: trees come grown, votes and sums as in one call; else a
  // part's trees come grown (tallyVotes false: their votes are taken again
  // when parts merge) or a merge's trees replayed (tallyVotes true).
  Assembler(const TrainingProblem &p, const SharedInputs &shared, bool wholeForest, bool tallyVotes,
            int firstTree, int trees)
      : s_(shared.s),
        wholeForest_(wholeForest),
        firstTree_(firstTree),
        oob_(tallyVotes ? s_.nsample : 0, s_.nclass, shared.cutoff, shared.cl.data()),
        test_(tallyVotes ? s_.ntest : 0, s_.nclass, shared.cutoff, s_.labelts ? p.clts : nullptr),
        testCasesOfClass_(s_.nclass, 0) {
    const std::size_t rates = static_cast<std::size_t>(s_.nclass) + 1;
    if (tallyVotes) errtr_.assign(rates * s_.ntree, 0.0);
    if (s_.labelts && tallyVotes) {
      errts_.assign(rates * s_.ntree, 0.0);
      for (int n = 0; n < s_.ntest; ++n) ++testCasesOfClass_[p.clts[n] - 1];
    }
    const std::size_t impCells = static_cast<std::size_t>(s_.mdim) * (s_.nclass + 1);
    gini_.assign(wholeForest ? s_.mdim : static_cast<std::size_t>(s_.mdim) * trees, 0.0);
    if (s_.imp) {
      imp_.assign(wholeForest ? impCells : impCells * trees, 0.0);
      impSq_.assign(imp_.size(), 0.0);
    }
    if (s_.iprox) {
      prox_.assign(static_cast<std::size_t>(s_.near) * s_.near, 0.0);
      if (s_.oobprox) oobpair_.assign(prox_.size(), 0);
      if (s_.testdat)
        proxts_.assign(static_cast<std::size_t>(s_.ntest) * (s_.ntest + s_.nsample0), 0.0);
    }
    if (s_.keepInbag) inbag_.assign(static_cast<std::size_t>(s_.nsample0) * trees, 0);
    if (s_.trace <= s_.ntree && wholeForest) stages::printProgressHeader(s_);
  }

  // Votes only: the record of a replayed tree.
  void addVotes(const TreeRecord &r) {
    for (std::size_t i = 0; i < r.oobCase.size(); ++i) oob_.add(r.oobCase[i], r.oobClass[i]);
    const std::ptrdiff_t rates = s_.nclass + 1;
    oob_.writeRates(errtr_.data() + r.tree * rates, nullptr);
    if (!s_.testdat) return;
    for (int n = 0; n < s_.ntest; ++n) test_.add(n, r.testClass[n]);
    if (s_.labelts) test_.writeRates(errts_.data() + r.tree * rates, &testCasesOfClass_);
  }

  void add(TreeRecord &r) {
    const int i = r.tree - firstTree_;
    const std::size_t impCells = static_cast<std::size_t>(s_.mdim) * (s_.nclass + 1);
    addOrKeep(gini_, r.gini, wholeForest_ ? 0 : static_cast<std::size_t>(i) * s_.mdim);
    if (s_.imp) {
      addOrKeep(imp_, r.imp, wholeForest_ ? 0 : i * impCells);
      addOrKeep(impSq_, r.impSq, wholeForest_ ? 0 : i * impCells);
    }
    if (s_.iprox) addProximity(r);
    if (s_.keepInbag) {
      std::copy(r.inBag.begin(), r.inBag.end(),
                inbag_.begin() + static_cast<std::ptrdiff_t>(i) * s_.nsample0);
    }
    if (wholeForest_) {
      addVotes(r);
      if ((r.tree + 1) % s_.trace == 0) printProgress(r.tree + 1);
    }
    added_.push_back(std::move(r.nodes));
  }

  ForestPart takePart(std::vector<double> impmat) {
    ForestPart part;
    part.trees = flatTrees();
    part.gini = std::move(gini_);
    part.importance = std::move(imp_);
    part.importanceSq = std::move(impSq_);
    part.impmat = std::move(impmat);
    part.prox = std::move(prox_);
    part.oobpair = std::move(oobpair_);
    part.proxts = std::move(proxts_);
    part.inbag = std::move(inbag_);
    return part;
  }

  // Sums of merged parts, already in tree order.
  void setSums(CompactTrees trees, std::vector<double> gini, std::vector<double> imp,
               std::vector<double> impSq, std::vector<double> prox, std::vector<int> oobpair,
               std::vector<double> proxts, std::vector<int> inbag) {
    forest_ = std::move(trees);
    gini_ = std::move(gini);
    imp_ = std::move(imp);
    impSq_ = std::move(impSq);
    prox_ = std::move(prox);
    oobpair_ = std::move(oobpair);
    proxts_ = std::move(proxts);
    inbag_ = std::move(inbag);
  }

  ForestResult finish(const SharedInputs &shared, std::vector<double> impmat) {
    ForestResult result;
    result.trees = added_.empty() ? std::move(forest_) : flatTrees();
    result.classwt = shared.classwt;
    result.outcl = oob_.decided();
    result.counttr.resize(oob_.votes().size());
    std::transform(oob_.votes().begin(), oob_.votes().end(), result.counttr.begin(),
                   [](double v) { return static_cast<int>(v); });
    result.errtr = std::move(errtr_);
    if (s_.testdat) {
      result.countts = test_.votes();
      result.outclts = test_.decided();
      result.errts = std::move(errts_);
    }
    const int nclass = s_.nclass;
    result.imprt.assign(s_.imp ? static_cast<std::size_t>(s_.mdim) * (nclass + 2) : s_.mdim, 0.0);
    if (s_.imp) {
      result.impsd.assign(static_cast<std::size_t>(s_.mdim) * (nclass + 1), 0.0);
      std::copy(imp_.begin(), imp_.end(), result.imprt.begin());
      std::copy(impSq_.begin(), impSq_.end(), result.impsd.begin());
      if (s_.localImp) result.impmat = std::move(impmat);
    }
    std::vector<int> out(oob_.voteCount());
    stages::finishImportance(s_, gini_.data(), out.data(), result.imprt.data(), result.impsd.data(),
                             result.impmat.data());
    if (s_.iprox) {
      stages::finishProximity(s_, prox_.data(), oobpair_.data(), proxts_.data());
      result.prox = std::move(prox_);
      result.proxts = std::move(proxts_);
    }
    result.inbag = std::move(inbag_);
    return result;
  }

 private:
  // The trees added one by one, as one forest, each released once copied.
  CompactTrees flatTrees() {
    std::size_t nodes = 0;
    for (const CompactTrees &tree : added_) nodes += tree.nodestatus.size();
    CompactTrees forest;
    forest.firstTree = firstTree_;
    forest.start.reserve(added_.size() + 1);
    forest.nodestatus.reserve(nodes);
    forest.bestvar.reserve(nodes);
    forest.nodeclass.reserve(nodes);
    forest.treemap.reserve(2 * nodes);
    forest.xbestsplit.reserve(nodes);
    for (CompactTrees &tree : added_) {
      forest.append(tree);
      tree = CompactTrees();
    }
    added_.clear();
    return forest;
  }

  static void addOrKeep(std::vector<double> &into, const std::vector<double> &tree,
                        std::size_t offset) {
    for (std::size_t k = 0; k < tree.size(); ++k) into[offset + k] += tree[k];
  }

  void addProximity(const TreeRecord &r) {
    const int near = s_.near;
    const int treeSize = r.nodes.size(0);
    leaves_.build(r.node.data(), near, treeSize);
    if (s_.oobprox) {
      // Pairs with at least one in-bag case count, and only those.
      for (int i = 0; i + 1 < near; ++i) {
        for (int j = i + 1; j < near; ++j) {
          if (r.inBag[i] == 0 && r.inBag[j] == 0) continue;
          ++oobpair_[colMajor(i, j, near)];
          ++oobpair_[colMajor(j, i, near)];
        }
      }
    }
    for (int k = 1; k <= treeSize; ++k) {
      for (const int *i = leaves_.begin(k); i != leaves_.end(k); ++i) {
        for (const int *j = i + 1; j != leaves_.end(k); ++j) {
          if (s_.oobprox && r.inBag[*i] == 0 && r.inBag[*j] == 0) continue;
          prox_[colMajor(*i, *j, near)] += 1.0;
          prox_[colMajor(*j, *i, near)] += 1.0;
        }
      }
    }
    if (!s_.testdat) return;
    const int ntest = s_.ntest;
    testLeaves_.build(r.testNode.data(), ntest, treeSize);
    for (int k = 1; k <= treeSize; ++k) {
      for (const int *i = testLeaves_.begin(k); i != testLeaves_.end(k); ++i) {
        for (const int *j = i + 1; j != testLeaves_.end(k); ++j) {
          proxts_[colMajor(*i, *j, ntest)] += 1.0;
          proxts_[colMajor(*j, *i, ntest)] += 1.0;
        }
        for (const int *j = leaves_.begin(k); j != leaves_.end(k); ++j) {
          proxts_[colMajor(*i, ntest + *j, ntest)] += 1.0;
        }
      }
    }
  }

  void printProgress(int trees) const {
    stages::printProgressLine(s_, trees, errtr_.data(), errts_.data());
    host::drawnow();
  }

  const Settings &s_;
  bool wholeForest_;
  int firstTree_;
  // One entry per tree until the forest is taken whole: growing one flat
  // array tree by tree would copy it again and again.
  std::vector<CompactTrees> added_;
  CompactTrees forest_;
  VoteTally oob_, test_;
  std::vector<int> testCasesOfClass_;
  std::vector<double> errtr_, errts_, gini_, imp_, impSq_, prox_, proxts_;
  std::vector<int> oobpair_, inbag_;
  LeafLists leaves_, testLeaves_;
};

void checkProblem(const TrainingProblem &p) {
  if (p.ntree < 1 || p.mdim < 0 || p.nsample < 1 || p.nodesize < 1 || p.mtry < 1 ||
      p.mtry > std::max(p.mdim, 1) || p.sampsize.empty()) {
    throw std::invalid_argument("forest engine: inconsistent training problem");
  }
}

std::vector<std::unique_ptr<Worker>> makeWorkers(const TrainingProblem &p,
                                                 const SharedInputs &shared, int count,
                                                 bool growing) {
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < count; ++i) workers.push_back(std::make_unique<Worker>(p, shared, growing));
  return workers;
}

std::vector<double> sumImpmat(const std::vector<std::unique_ptr<Worker>> &workers) {
  std::vector<double> total;
  for (const auto &worker : workers) {
    const std::vector<double> &counts = worker->impmat();
    if (total.empty()) total.assign(counts.size(), 0.0);
    for (std::size_t k = 0; k < counts.size(); ++k) total[k] += counts[k];
  }
  return total;
}

}  // namespace

ForestResult trainForest(const TrainingProblem &problem) {
  checkProblem(problem);
  const SharedInputs shared(problem, true);
  Assembler assembler(problem, shared, true, true, 0, problem.ntree);
  auto workers = makeWorkers(problem, shared, workerCount(problem, problem.ntree), true);
  runInTreeOrder(
      0, problem.ntree - 1, workers, [](Worker &w, int t, TreeRecord &r) { w.grow(t, r); },
      [&](TreeRecord &r) { assembler.add(r); });
  return assembler.finish(shared, sumImpmat(workers));
}

ForestPart trainPart(const TrainingProblem &problem) {
  checkProblem(problem);
  if (problem.firstTree < 0 || problem.lastTree < problem.firstTree ||
      problem.lastTree >= problem.ntree) {
    throw std::invalid_argument("forest engine: tree range outside the forest");
  }
  const int trees = problem.lastTree - problem.firstTree + 1;
  const SharedInputs shared(problem, true);
  Assembler assembler(problem, shared, false, false, problem.firstTree, trees);
  auto workers = makeWorkers(problem, shared, workerCount(problem, trees), true);
  runInTreeOrder(
      problem.firstTree, problem.lastTree, workers,
      [](Worker &w, int t, TreeRecord &r) { w.grow(t, r); },
      [&](TreeRecord &r) { assembler.add(r); });
  return assembler.takePart(sumImpmat(workers));
}

ForestResult mergeParts(const TrainingProblem &problem, const std::vector<ForestPart> &parts) {
  checkProblem(problem);
  const SharedInputs shared(problem, false);
  const Settings &s = shared.s;
  int expected = 0;
  for (const ForestPart &part : parts) {
    if (part.trees.firstTree != expected) {
      throw std::invalid_argument(
          part.trees.firstTree < expected
              ? "parts overlap: tree " + std::to_string(part.trees.firstTree + 1) + " comes twice"
              : "tree " + std::to_string(expected + 1) + " is in no part");
    }
    expected += part.trees.count();
  }
  if (expected != problem.ntree) {
    throw std::invalid_argument("the parts hold " + std::to_string(expected) + " trees, not " +
                                std::to_string(problem.ntree));
  }
  const std::size_t impCells = static_cast<std::size_t>(s.mdim) * (s.nclass + 1);
  for (const ForestPart &part : parts) {
    const std::size_t count = static_cast<std::size_t>(part.trees.count());
    const bool fits =
        part.gini.size() == count * s.mdim &&
        part.importance.size() == (s.imp ? count * impCells : 0) &&
        part.importanceSq.size() == part.importance.size() &&
        part.impmat.size() == (s.localImp ? static_cast<std::size_t>(s.cells()) : 0) &&
        part.prox.size() == (s.iprox ? static_cast<std::size_t>(s.near) * s.near : 0) &&
        part.oobpair.size() == (s.oobprox ? part.prox.size() : 0) &&
        part.proxts.size() == (s.iprox && s.testdat
                                   ? static_cast<std::size_t>(s.ntest) * (s.ntest + s.nsample0)
                                   : 0) &&
        part.inbag.size() == (s.keepInbag ? count * s.nsample0 : 0);
    if (!fits) {
      throw std::invalid_argument("the part with trees " +
                                  std::to_string(part.trees.firstTree + 1) +
                                  " onwards was trained with other data or options");
    }
  }
  CompactTrees trees;
  std::vector<double> gini(s.mdim, 0.0), imp, impSq, impmat, prox, proxts;
  std::vector<int> oobpair, inbag;
  if (s.imp) {
    imp.assign(impCells, 0.0);
    impSq.assign(impCells, 0.0);
  }
  auto addInto = [](std::vector<double> &into, const double *from, std::size_t count) {
    if (into.empty()) into.assign(count, 0.0);
    for (std::size_t k = 0; k < count; ++k) into[k] += from[k];
  };
  for (const ForestPart &part : parts) {
    trees.append(part.trees);
    for (int i = 0; i < part.trees.count(); ++i) {
      addInto(gini, part.gini.data() + static_cast<std::size_t>(i) * s.mdim, s.mdim);
      if (s.imp) {
        addInto(imp, part.importance.data() + i * impCells, impCells);
        addInto(impSq, part.importanceSq.data() + i * impCells, impCells);
      }
    }
    if (s.localImp) addInto(impmat, part.impmat.data(), part.impmat.size());
    if (s.iprox) {
      addInto(prox, part.prox.data(), part.prox.size());
      if (s.testdat) addInto(proxts, part.proxts.data(), part.proxts.size());
      if (s.oobprox) {
        if (oobpair.empty()) oobpair.assign(part.oobpair.size(), 0);
        for (std::size_t k = 0; k < part.oobpair.size(); ++k) oobpair[k] += part.oobpair[k];
      }
    }
    if (s.keepInbag) inbag.insert(inbag.end(), part.inbag.begin(), part.inbag.end());
  }

  Assembler assembler(problem, shared, false, true, 0, problem.ntree);
  auto workers = makeWorkers(problem, shared, workerCount(problem, problem.ntree), false);
  runInTreeOrder(
      0, problem.ntree - 1, workers,
      [&trees](Worker &w, int t, TreeRecord &r) { w.replay(t, trees.slot(t), trees.size(t), r); },
      [&](TreeRecord &r) { assembler.addVotes(r); });
  assembler.setSums(std::move(trees), std::move(gini), std::move(imp), std::move(impSq),
                    std::move(prox), std::move(oobpair), std::move(proxts), std::move(inbag));
  return assembler.finish(shared, std::move(impmat));
}

Prediction predictForest(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                         int maxcat, int nclass, const double *cutoff, bool keepPred, bool nodes,
                         bool proximity, int threads) {
  const int ntree = trees.count();
  Prediction result;
  result.votes.assign(static_cast<std::size_t>(nclass) * n, 0.0);
  result.decided.assign(n, 0);
  const bool keepNodes = nodes || proximity;
  if (keepPred) result.treeClass.assign(static_cast<std::size_t>(n) * ntree, 0);
  if (keepNodes) result.treeNode.assign(static_cast<std::size_t>(n) * ntree, 0);

  const int workers =
      std::max(1, std::min(threads, (n + kMinPredictionChunk - 1) / kMinPredictionChunk));
  const int chunk = n > 0 ? (n + workers - 1) / workers : 0;
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto classify = [&](int first, int count) {
    becomeWorker();
    try {
      std::vector<int> classes(count), leaves(count);
      for (int t = 0; t < ntree && !stop; ++t) {
        const TreeSlot slot = trees.slot(t);
        predictClassTree(const_cast<double *>(x) + colMajor(0, first, mdim), count, mdim,
                         slot.treemap, slot.nodestatus, slot.xbestsplit, slot.bestvar,
                         slot.nodeclass, trees.size(t), const_cast<int *>(cat), nclass,
                         classes.data(), leaves.data(), maxcat);
        for (int i = 0; i < count; ++i) {
          const std::ptrdiff_t c = first + i;
          if (classes[i] != 0) result.votes[colMajor(classes[i] - 1, c, nclass)] += 1.0;
          if (keepPred) result.treeClass[colMajor(c, t, n)] = classes[i];
          if (keepNodes) result.treeNode[colMajor(c, t, n)] = leaves[i];
        }
      }
      for (int i = 0; i < count; ++i) {
        const std::ptrdiff_t c = first + i;
        result.decided[c] =
            decideClass(result.votes.data() + colMajor(0, c, nclass), cutoff, nclass);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) {
    const int first = w * chunk;
    const int count = std::min(chunk, n - first);
    if (count > 0) pool.emplace_back(classify, first, count);
  }
  bool interrupted = false;
  for (std::thread &thread : pool) {
    // Joining one thread at a time while polling keeps Ctrl-C responsive.
    while (thread.joinable()) {
      if (!interrupted && engine::interruptRequested()) {
        interrupted = true;
        stop = true;
      }
      thread.join();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (interrupted) throw engine::Interrupted();
  if (!proximity) return result;

  result.prox.assign(static_cast<std::size_t>(n) * n, 0.0);
  LeafLists leaves;
  for (int t = 0; t < ntree; ++t) {
    leaves.build(result.treeNode.data() + static_cast<std::size_t>(t) * n, n, trees.size(t));
    for (int k = 1; k <= trees.size(t); ++k) {
      for (const int *p = leaves.begin(k); p != leaves.end(k); ++p) {
        for (const int *q = p + 1; q != leaves.end(k); ++q) {
          result.prox[colMajor(*p, *q, n)] += 1.0;
          result.prox[colMajor(*q, *p, n)] += 1.0;
        }
      }
    }
    engine::stopIfInterrupted();
  }
  for (int p = 0; p < n; ++p) {
    for (int q = p + 1; q < n; ++q) {
      const double v = result.prox[colMajor(p, q, n)] / ntree;
      result.prox[colMajor(p, q, n)] = v;
      result.prox[colMajor(q, p, n)] = v;
    }
    result.prox[colMajor(p, p, n)] = 1.0;
  }
  if (!nodes) result.treeNode.clear();
  return result;
}

}  // namespace scalable
