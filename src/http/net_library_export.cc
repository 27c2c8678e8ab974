// The entry point of the shared object: the table of net_library.h over the real functions,
// each behind a guard that turns an allocation failure into an error value.
#include <new>

#include "http/net_library.h"

namespace pr::http {
namespace {

Error OutOfMemory() { return Error("out of memory"); }

template <class R, class F>
R Guarded(F f, R on_failure) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return on_failure;
  }
}

// A transport whose every exchange is guarded the same way.
class GuardedRoundTripper : public RoundTripper {
 public:
  explicit GuardedRoundTripper(std::unique_ptr<RoundTripper> inner) : inner_(std::move(inner)) {}
  Result<HttpResponse> RoundTrip(const HttpRequest& request) override {
    return Guarded([&]() -> Result<HttpResponse> { return inner_->RoundTrip(request); },
                   Result<HttpResponse>(OutOfMemory()));
  }

 private:
  std::unique_ptr<RoundTripper> inner_;
};

const NetLibrary kTable = {
    NetLibrary::kVersion,
    [](std::string_view pem, BadPemBlock bad) {
      return Guarded([&] { return ReadPemBlocks(pem, bad); },
                     Result<std::vector<PemBlock>>(OutOfMemory()));
    },
    [](std::string_view der) {
      return Guarded([&] { return ParseCertificateDer(der); }, Result<size_t>(OutOfMemory()));
    },
    [](std::string_view der) {
      return Guarded([&] { return CheckPrivateKeyDer(der); }, Result<void>(OutOfMemory()));
    },
    [](std::string_view cert, std::string_view key) {
      return Guarded([&] { return KeyMatchesCertificate(cert, key); }, false);
    },
    [](std::string_view pem) {
      return Guarded([&] { return ParseRootCertificates(pem); },
                     Result<std::string>(OutOfMemory()));
    },
    [](const ClientCertificate& pair) {
      return Guarded([&] { return CheckKeyPair(pair); }, Result<void>(OutOfMemory()));
    },
    [](TransportOptions options, std::shared_ptr<ClientCertificateSource> certs) {
      // On an allocation failure the transport is empty; the loader stands in for it.
      return Guarded(
          [&] {
            Transport made = NewTransport(std::move(options), std::move(certs));
            made.round_tripper =
                std::make_unique<GuardedRoundTripper>(std::move(made.round_tripper));
            return made;
          },
          Transport{});
    },
};

}  // namespace
}  // namespace pr::http

extern "C" __attribute__((visibility("default"))) const pr::http::NetLibrary* pr_net_library() {
  // The loader calls this once, before anything else of the object; the program never unloads
  // it and ends without tidying up.
  pr::http::InitOpenSslWithoutCleanup();
  return &pr::http::kTable;
}
