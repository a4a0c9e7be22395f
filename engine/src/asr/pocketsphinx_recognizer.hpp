#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asr/recognizer.hpp"

struct ps_decoder_s;

namespace velmora::engine {

// PocketSphinx with an en-US model (acoustic model in <dir>/en-us, en-us.lm.bin and
// cmudict-en-us.dict). A decoder serves one utterance at a time and takes a moment and some
// memory to load, so decoders are kept in a pool: at most one per concurrent caller, reused.
class PocketSphinxRecognizer final : public Recognizer {
 public:
  // Checks that the model files exist; throws with a readable message when they do not.
  explicit PocketSphinxRecognizer(std::string model_dir);
  ~PocketSphinxRecognizer() override;

  std::string recognize(std::span<const float> samples) override;

  // Loads one decoder ahead of the first answer, so the first recognition is not slowed.
  void warm_up();

 private:
  struct DecoderDeleter {
    void operator()(ps_decoder_s* d) const;
  };
  using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;

  Decoder take();
  void give_back(Decoder d);
  Decoder load() const;

  std::string model_dir_;
  std::mutex mutex_;
  std::vector<Decoder> idle_;
};

}  // namespace velmora::engine
