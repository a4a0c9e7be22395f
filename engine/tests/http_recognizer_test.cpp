/*
 * Tests HttpRecognizer against a local transcription server. The server records the Authorization
 * header, the model field and the decoded WAV of each upload, and answers by the first path
 * segment: text, JSON without text, or status 500. FallbackRecognizer is also checked to hand the
 * audio to the built-in recogniser when the HTTP one throws.
 */
#include "asr/http_recognizer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "velmora/common/wav.hpp"

namespace velmora::engine {
namespace {

// An OpenAI-compatible transcription endpoint; the path segment picks its answer.
class FakeTranscriber {
 public:
  FakeTranscriber() {
    server_.Post(R"(/(\w+)/audio/transcriptions)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   auth_ = req.get_header_value("Authorization");
                   // model and file are read as multipart form parts; a missing model records an
                   // empty string.
                   model_ = req.has_file("model") ? req.get_file_value("model").content : "";
                   if (req.has_file("file")) {
                     const auto audio = wav::decode(req.get_file_value("file").content);
                     // An undecodable file records 0 samples and a rate of 0.
                     samples_ = audio ? audio->samples.size() : 0;
                     rate_ = audio ? audio->sample_rate : 0;
                   }
                   const std::string mode = req.matches[1];
                   if (mode == "ok")
                     return res.set_content(R"({"text":" I led a team."})", "application/json");
                   if (mode == "notext")
                     return res.set_content(R"({"segments":[]})", "application/json");
                   // Any other mode, such as fail, answers 500 with no body.
                   res.status = 500;
                 });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeTranscriber() {
    server_.stop();
    thread_.join();
  }
  BaseUrl base(const std::string& mode) const { return {"http", "127.0.0.1", port_, "/" + mode}; }

  std::string auth_, model_;
  std::size_t samples_ = 0;
  int rate_ = 0;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class FixedRecognizer final : public Recognizer {
 public:
  // Returns fixed text, so a fallback is visible in the result.
  std::string recognize(std::span<const float>) override { return "from the built-in recogniser"; }
};

TEST(HttpRecognizer, SendsTheAnswerAsA16kHzWavAndReadsTheText) {
  FakeTranscriber endpoint;
  HttpRecognizer asr(endpoint.base("ok"), "whisper-large", "secret-key");
  const std::vector<float> samples(8000, 0.25f);
  // The service's leading space is kept, so the recogniser returns the text as received.
  EXPECT_EQ(asr.recognize(samples), " I led a team.");
  // 8000 samples arrive as 8000 WAV samples at 16000 Hz, half a second of audio.
  EXPECT_EQ(endpoint.samples_, samples.size());
  EXPECT_EQ(endpoint.rate_, 16000);
  EXPECT_EQ(endpoint.model_, "whisper-large");
  EXPECT_EQ(endpoint.auth_, "Bearer secret-key");
}

TEST(HttpRecognizer, FailuresFallBackToTheBuiltInRecogniser) {
  FakeTranscriber endpoint;
  FixedRecognizer builtin;
  for (const std::string mode : {"fail", "notext"}) {
    HttpRecognizer alone(endpoint.base(mode), "m", "");
    // Both a 500 and a reply without text make recognize throw runtime_error.
    EXPECT_THROW(alone.recognize(std::vector<float>(100, 0.1f)), std::runtime_error) << mode;
    FallbackRecognizer asr(std::make_unique<HttpRecognizer>(endpoint.base(mode), "m", ""),
                           &builtin);
    EXPECT_EQ(asr.recognize(std::vector<float>(100, 0.1f)), "from the built-in recogniser") << mode;
  }
  // auth_ holds the header of the last request, which was sent with an empty key.
  EXPECT_EQ(endpoint.auth_, "");  // no key, no Authorization header
}

}  // namespace
}  // namespace velmora::engine
