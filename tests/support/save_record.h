// The game's save record as the tests see it, written from the record's definition and not
// from the game's code: a model of its slots, the text it makes (with every check computed
// here), and a reader that splits a text and says which checks hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SaveRecordModel {
  static constexpr int kOptions = 201, kName = 16, kScores = 10000, kBlock = 32;
  // Pieces of the split text: 10534 fields and the empty piece after the last "|".
  static constexpr int kPieces = 1 + kOptions + 1 + kName + 2 + 1 + kScores + kScores / kBlock + 1;
  static constexpr int kScoresAt = 222;

  int game = 522;
  std::array<int, kOptions> options{};
  std::array<int, kName> name{};
  int id_a = 0, id_b = 0;
  std::vector<int> scores = std::vector<int>(kScores, 0);

  // 32-bit wrapping sums and the remainder of truncating division.
  static int32_t Sum(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  int32_t M1() const { return Sum(int64_t{game} + 1000); }
  int32_t M2() const { return Sum(int64_t{23} * game + 1237); }

  int C1() const {
    int32_t c = 0;
    for (int v : options) c = Sum(int64_t{c} + v) % M1();
    return c;
  }
  int C2() const {
    int32_t c = 0;
    for (int v : name) c = Sum(int64_t{c} + v) % M1();
    return c;
  }
  int C3() const { return Sum(int64_t{Sum(int64_t{C2()} + id_a) % M1()} + id_b) % M1(); }
  // The check written after score slot 32b + 31.
  int BlockCheck(int block) const {
    int32_t c = 0;
    for (int m = block * kBlock; m < (block + 1) * kBlock; ++m) {
      c = Sum(int64_t{m} + 1 + scores[m] + game + c) % M2();
    }
    return c;
  }
  // Where score slot m stands among the pieces.
  static int ScorePiece(int m) { return kScoresAt + m + m / kBlock; }

  std::string Text() const {
    std::string t = "KOVA_v2.0|";
    auto put = [&t](int v) { t += std::to_string(v) + "|"; };
    for (int v : options) put(v);
    put(C1());
    for (int v : name) put(v);
    put(id_a);
    put(id_b);
    put(C3());
    for (int m = 0; m < kScores; ++m) {
      put(scores[m]);
      if (m % kBlock == kBlock - 1) put(BlockCheck(m / kBlock));
    }
    return t;
  }
};

// The text split at "|".
inline std::vector<std::string> SplitRecord(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '|') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// Reads a whole, well-formed record back into a model: false unless the text has every piece
// as plain decimal numbers after the head and every check holds.
inline bool ReadSaveRecord(const std::string& text, SaveRecordModel* out, int game = 522) {
  const std::vector<std::string> p = SplitRecord(text);
  if (static_cast<int>(p.size()) != SaveRecordModel::kPieces || p[0] != "KOVA_v2.0" ||
      !p.back().empty()) {
    return false;
  }
  std::vector<int> v(p.size());
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    size_t used = 0;
    try {
      v[i] = std::stoi(p[i], &used);
    } catch (...) {
      return false;
    }
    if (used != p[i].size()) return false;
  }
  SaveRecordModel m;
  m.game = game;
  for (int i = 0; i < SaveRecordModel::kOptions; ++i) m.options[i] = v[1 + i];
  for (int j = 0; j < SaveRecordModel::kName; ++j) m.name[j] = v[203 + j];
  m.id_a = v[219];
  m.id_b = v[220];
  for (int s = 0; s < SaveRecordModel::kScores; ++s)
    m.scores[s] = v[SaveRecordModel::ScorePiece(s)];
  if (v[202] != m.C1() || v[221] != m.C3()) return false;
  for (int b = 0; b < SaveRecordModel::kScores / SaveRecordModel::kBlock; ++b) {
    if (v[SaveRecordModel::ScorePiece(b * 32 + 31) + 1] != m.BlockCheck(b)) return false;
  }
  *out = m;
  return true;
}
