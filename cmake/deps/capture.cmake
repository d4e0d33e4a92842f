# Recording and speech: the WebSocket client is Boost.Beast over Asio's OpenSSL stream (headers only), the
# token request goes through the shared HTTP client.
find_package(Boost 1.81 REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(norvu_lib PUBLIC Boost::headers OpenSSL::SSL OpenSSL::Crypto)
