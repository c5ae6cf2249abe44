// Every argument test of the SDCP functions, as one table: the call, the arguments with
// one of them wrong, the error it must give. Outputs start filled with a marker; a call
// whose argument test fails must leave them as they were (the rows that name a failure
// after the tests, where the functions may write, say so).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "tests/sdcp/SdcpTestData.h"

namespace {

using namespace sdcp_test;

// Makes calls with one bad argument and compares the error code and the output buffers with what
// the table row states. Rows() builds the table and gtest turns each row into its own named test.
// That test creates a fresh Args, hands it to the row's lambda, compares the returned code and
// then, unless the row permits writes, asks Args whether its outputs still hold their markers. A
// row may change its Args freely, since no other row sees it. A new check needs only a new row.
constexpr std::uint8_t kMarker = 0x5a;
// 57005 is far above the 256 bytes of the output arrays, so a length really reported by a call
// cannot be mistaken for it.
constexpr std::size_t kLengthMarker = 0xdead;

// Valid values for every argument; a row spoils one.
struct Args {
  // 100 bytes although the calls state 31 or 32, so a row with a short key lowers only the stated
  // length and the pointer stays good.
  ByteVector key = Pattern(100, 1);
  ByteVector pub = kHostPublic;
  ByteVector priv = kDevicePrivate;
  // Exactly the 32 bytes that the nonce arguments state. Rows that need two nonces pass this one
  // twice.
  ByteVector nonce = Pattern(32, 0x80);
  ByteVector data = Pattern(100, 0x20);
  SdcpApplicationKeys keys{};
  std::uint32_t counter = 1;
  // Points into `data`, which therefore has to be declared before it. A copied Args would still
  // point into the first one's data, so rows take Args by reference.
  SdcpMacPart part{data.data(), 4};
  // 48 bytes make three whole 16-byte blocks, so the decrypt rows fail for the argument they spoil
  // and not for the length.
  ByteVector ciphertext = ByteVector(48, 0x77);
  // `out` and `out2` serve as the outputs of all functions here, since only these two and `length`
  // are compared afterwards. A struct output is passed as a cast of `out` for the same reason.
  std::array<std::uint8_t, 256> out{};
  std::array<std::uint8_t, 256> out2{};
  std::size_t length = kLengthMarker;

  Args() {
    // Braces alone would leave the arrays at zero, and a call that wrote zeros would then go
    // unnoticed.
    out.fill(kMarker);
    out2.fill(kMarker);
  }
  const std::uint8_t* k() const { return key.data(); }
  const std::uint8_t* d() const { return data.data(); }
  // Compares the full 256 bytes of both arrays, so a write past the stated output size but still
  // inside the array shows up too. `counter` and `keys` are not looked at.
  bool Untouched() const {
    return std::all_of(out.begin(), out.end(), [](auto b) { return b == kMarker; }) &&
           std::all_of(out2.begin(), out2.end(), [](auto b) { return b == kMarker; }) && length == kLengthMarker;
  }
};

// Allowed only skips the marker check; it does not demand that something was written.
enum class Writes { Nothing, Allowed };

struct Row {
  // Becomes part of the gtest name, so it must be unique in the table and use only letters, digits
  // and underscores.
  const char* name;
  // Returns the function's own code, or 1 where the lambda made a further check of its own and
  // that check failed.
  std::function<int32_t(Args&)> call;
  int32_t expected;
  Writes writes = Writes::Nothing;
};

// One function can give more than one of these. The master secret rows expect kEcp for a bad key
// or nonce but kMd for a bad output, and the firmware claim rows use kMd, kEcp and kMpi.
constexpr int32_t kMd = SDCP_ERR_MD_BAD_INPUT_DATA;
constexpr int32_t kEcp = SDCP_ERR_ECP_BAD_INPUT_DATA;
constexpr int32_t kMpi = SDCP_ERR_MPI_BAD_INPUT_DATA;
constexpr int32_t kCipher = SDCP_ERR_CIPHER_BAD_INPUT_DATA;

// Rows are grouped by function, and within a row the other arguments stay acceptable, so the
// expected code points at the spoiled one. Missing pointers keep their normal length and short
// lengths keep a good pointer, which tests the two conditions apart. When a function gains an
// argument, add a row for each way it can be wrong.
std::vector<Row> Rows() {
  return {
      // SdcpKdf
      {"Kdf_KeyMissing", [](Args& a) { return SdcpKdf(nullptr, 32, "l", nullptr, 0, a.out.data(), 32); }, kMd},
      {"Kdf_Key31", [](Args& a) { return SdcpKdf(a.k(), 31, "l", nullptr, 0, a.out.data(), 32); }, kMd},
      {"Kdf_LabelMissing", [](Args& a) { return SdcpKdf(a.k(), 32, nullptr, nullptr, 0, a.out.data(), 32); }, kMd},
      {"Kdf_ContextMissingWithLength", [](Args& a) { return SdcpKdf(a.k(), 32, "l", nullptr, 5, a.out.data(), 32); },
       kMd},
      {"Kdf_OutputMissing", [](Args& a) { return SdcpKdf(a.k(), 32, "l", nullptr, 0, nullptr, 32); }, kMd},
      {"Kdf_OutputMissingZeroLength", [](Args& a) { return SdcpKdf(a.k(), 32, "l", nullptr, 0, nullptr, 0); }, kMd},
      {"Kdf_LengthOver1FFFFFFF", [](Args& a) { return SdcpKdf(a.k(), 32, "l", nullptr, 0, a.out.data(), 0x20000000); },
       kMd},
      // SdcpDeriveMasterSecret
      {"Master_FirstNonceMissing",
       [](Args& a) {
         // The pointer is null while its length still says 32, so the length test alone could not
         // catch it.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, nullptr, 32, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_FirstNonce31",
       [](Args& a) {
         // The buffer still holds 32 bytes; only the stated length is one short. The second nonce
         // stays at 32, so the error must come from the first.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, a.nonce.data(), 31, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_SecondNonceMissing",
       [](Args& a) {
         // Same fault in the other nonce: a function that tested only the first would pass the two
         // rows above and fail here.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, a.nonce.data(), 32, nullptr, 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_SecondNonce31",
       [](Args& a) {
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, a.nonce.data(), 32, a.nonce.data(), 31,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_PeerKeyMissing",
       [](Args& a) {
         return SdcpDeriveMasterSecret(nullptr, 65, a.priv.data(), 32, a.nonce.data(), 32, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_PeerKey64",
       [](Args& a) {
         // The public key is given with 65 bytes elsewhere, and 64 is one below that.
         return SdcpDeriveMasterSecret(a.pub.data(), 64, a.priv.data(), 32, a.nonce.data(), 32, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_OwnKeyMissing",
       [](Args& a) {
         return SdcpDeriveMasterSecret(a.pub.data(), 65, nullptr, 32, a.nonce.data(), 32, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_OwnKey31",
       [](Args& a) {
         // The device's private key is 32 bytes long and stated as 31. The peer key is good, so
         // this shows that both keys have their length tested.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 31, a.nonce.data(), 32, a.nonce.data(), 32,
                                       a.out.data(), 32);
       },
       kEcp},
      {"Master_OutputMissing",
       [](Args& a) {
         // With keys and nonces good, the missing output gives kMd and not kEcp. `out` is not
         // passed at all, so this row rests on the returned code alone.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, a.nonce.data(), 32, a.nonce.data(), 32,
                                       nullptr, 32);
       },
       kMd},
      {"Master_OutputOver1FFFFFFF",
       [](Args& a) {
         // 0x20000000 is one more than the limit of 0x1FFFFFFF. It is 536,870,912 bytes, or 2^32
         // bits, one more than a 32-bit bit count can hold. The array behind the pointer has only
         // 256 bytes, so the call must refuse before it writes.
         return SdcpDeriveMasterSecret(a.pub.data(), 65, a.priv.data(), 32, a.nonce.data(), 32, a.nonce.data(), 32,
                                       a.out.data(), 0x20000000);
       },
       kMd},
      // SdcpDeriveApplicationKeys
      {"AppKeys_MasterMissing",
       [](Args& a) {
         // The keys go to `out` and not to `a.keys`, because Untouched compares only `out`, `out2`
         // and `length`. SdcpApplicationKeys has to fit in those 256 bytes.
         return SdcpDeriveApplicationKeys(nullptr, 32, reinterpret_cast<SdcpApplicationKeys*>(a.out.data()));
       },
       kMd},
      {"AppKeys_Master31",
       [](Args& a) {
         // The pointer leads to 100 good bytes, so the stated 31 is the only thing wrong.
         return SdcpDeriveApplicationKeys(a.k(), 31, reinterpret_cast<SdcpApplicationKeys*>(a.out.data()));
       },
       kMd},
      {"AppKeys_OutputMissing", [](Args& a) { return SdcpDeriveApplicationKeys(a.k(), 32, nullptr); }, kMd},
      // SdcpMac
      {"Mac_KeyMissing", [](Args& a) { return SdcpMac(nullptr, "l", &a.part, 1, a.out.data(), 32); }, kMd},
      {"Mac_LabelMissing", [](Args& a) { return SdcpMac(a.k(), nullptr, &a.part, 1, a.out.data(), 32); }, kMd},
      {"Mac_PartsMissingCountZero", [](Args& a) { return SdcpMac(a.k(), "l", nullptr, 0, a.out.data(), 32); }, kMd},
      {"Mac_PartDataMissingWithLength",
       [](Args& a) {
         // The first part is good and the second has a length of 8 but no data, so a test that
         // looked only at the first part would miss it.
         const SdcpMacPart parts[] = {{a.d(), 4}, {nullptr, 8}};
         // The count has to cover both parts, or the bad one would never be seen.
         return SdcpMac(a.k(), "l", parts, 2, a.out.data(), 32);
       },
       kMd},
      {"Mac_OutputMissing", [](Args& a) { return SdcpMac(a.k(), "l", &a.part, 1, nullptr, 32); }, kMd},
      {"Mac_Output31", [](Args& a) { return SdcpMac(a.k(), "l", &a.part, 1, a.out.data(), 31); }, kMd},
      // The message forms
      {"Connect_HashMissing", [](Args& a) { return SdcpMacConnect(a.k(), nullptr, 32, a.out.data(), 32); }, kMd},
      {"Connect_Hash31", [](Args& a) { return SdcpMacConnect(a.k(), a.d(), 31, a.out.data(), 32); }, kMd},
      {"Connect_KeyMissing", [](Args& a) { return SdcpMacConnect(nullptr, a.d(), 32, a.out.data(), 32); }, kMd},
      {"Connect_Output31", [](Args& a) { return SdcpMacConnect(a.k(), a.d(), 32, a.out.data(), 31); }, kMd},
      {"Reconnect_ValueMissing", [](Args& a) { return SdcpMacReconnect(a.k(), nullptr, 32, a.out.data(), 32); }, kMd},
      {"Reconnect_Value31", [](Args& a) { return SdcpMacReconnect(a.k(), a.d(), 31, a.out.data(), 32); }, kMd},
      {"Reconnect_OutputMissing", [](Args& a) { return SdcpMacReconnect(a.k(), a.d(), 32, nullptr, 32); }, kMd},
      {"Sample_FirstMissing",
       [](Args& a) { return SdcpMacSample(a.k(), nullptr, 4, a.d(), 16, a.d(), 4, a.out.data(), 32); }, kMd},
      {"Sample_FirstEmpty",
       [](Args& a) { return SdcpMacSample(a.k(), a.d(), 0, a.d(), 16, a.d(), 4, a.out.data(), 32); }, kMd},
      {"Sample_SecondMissing",
       [](Args& a) { return SdcpMacSample(a.k(), a.d(), 4, nullptr, 16, a.d(), 4, a.out.data(), 32); }, kMd},
      {"Sample_Second15", [](Args& a) { return SdcpMacSample(a.k(), a.d(), 4, a.d(), 15, a.d(), 4, a.out.data(), 32); },
       kMd},
      {"Sample_ThirdMissing",
       [](Args& a) { return SdcpMacSample(a.k(), a.d(), 4, a.d(), 16, nullptr, 4, a.out.data(), 32); }, kMd},
      {"Sample_ThirdEmpty",
       [](Args& a) { return SdcpMacSample(a.k(), a.d(), 4, a.d(), 16, a.d(), 0, a.out.data(), 32); }, kMd},
      {"Sample_Output31", [](Args& a) { return SdcpMacSample(a.k(), a.d(), 4, a.d(), 16, a.d(), 4, a.out.data(), 31); },
       kMd},
      {"Identify_FirstMissing", [](Args& a) { return SdcpMacIdentify(a.k(), nullptr, 4, a.d(), 4, a.out.data(), 32); },
       kMd},
      {"Identify_FirstEmpty", [](Args& a) { return SdcpMacIdentify(a.k(), a.d(), 0, a.d(), 4, a.out.data(), 32); },
       kMd},
      {"Identify_SecondMissing", [](Args& a) { return SdcpMacIdentify(a.k(), a.d(), 4, nullptr, 4, a.out.data(), 32); },
       kMd},
      {"Identify_SecondEmpty", [](Args& a) { return SdcpMacIdentify(a.k(), a.d(), 4, a.d(), 0, a.out.data(), 32); },
       kMd},
      {"Identify_KeyMissing", [](Args& a) { return SdcpMacIdentify(nullptr, a.d(), 4, a.d(), 4, a.out.data(), 32); },
       kMd},
      // SdcpCheckEnrollId
      {"EnrollId_KeyMissing", [](Args& a) { return SdcpCheckEnrollId(nullptr, a.d(), 4, a.d(), 32); }, kMd},
      {"EnrollId_NonceMissing", [](Args& a) { return SdcpCheckEnrollId(a.k(), nullptr, 4, a.d(), 32); }, kMd},
      {"EnrollId_NonceEmpty", [](Args& a) { return SdcpCheckEnrollId(a.k(), a.d(), 0, a.d(), 32); }, kMd},
      {"EnrollId_ExpectedMissing", [](Args& a) { return SdcpCheckEnrollId(a.k(), a.d(), 4, nullptr, 32); }, kMd},
      {"EnrollId_Expected31", [](Args& a) { return SdcpCheckEnrollId(a.k(), a.d(), 4, a.d(), 31); }, kMd},
      // SdcpDeriveIv
      {"Iv_KeyMissing", [](Args& a) { return SdcpDeriveIv(nullptr, &a.counter, a.out.data(), 16); }, kCipher},
      {"Iv_CounterMissing", [](Args& a) { return SdcpDeriveIv(a.k(), nullptr, a.out.data(), 16); }, kCipher},
      {"Iv_OutputMissing", [](Args& a) { return SdcpDeriveIv(a.k(), &a.counter, nullptr, 16); }, kCipher},
      {"Iv_Output15", [](Args& a) { return SdcpDeriveIv(a.k(), &a.counter, a.out.data(), 15); }, kCipher},
      // SdcpFirmwareDigest
      {"FwDigest_HashMissing",
       [](Args& a) { return SdcpFirmwareDigest(nullptr, 32, a.pub.data(), 65, a.out.data(), 32); }, kMd},
      {"FwDigest_HashEmpty", [](Args& a) { return SdcpFirmwareDigest(a.d(), 0, a.pub.data(), 65, a.out.data(), 32); },
       kMd},
      {"FwDigest_KeyMissing", [](Args& a) { return SdcpFirmwareDigest(a.d(), 32, nullptr, 65, a.out.data(), 32); },
       kMd},
      {"FwDigest_Key64", [](Args& a) { return SdcpFirmwareDigest(a.d(), 32, a.pub.data(), 64, a.out.data(), 32); },
       kMd},
      {"FwDigest_OutputMissing", [](Args& a) { return SdcpFirmwareDigest(a.d(), 32, a.pub.data(), 65, nullptr, 32); },
       kMd},
      {"FwDigest_Output31", [](Args& a) { return SdcpFirmwareDigest(a.d(), 32, a.pub.data(), 65, a.out.data(), 31); },
       kMd},
      // SdcpHashClaim
      {"Claim_CertificateMissing",
       [](Args& a) {
         // The claim and the model signature, the two a.d() pointers before the output, come
         // without lengths. For them a missing pointer is the only fault a row can make, while
         // certificate and keys get a length row as well.
         return SdcpHashClaim(nullptr, 9, a.pub.data(), 65, a.pub.data(), 65, a.d(), a.d(), a.out.data(), 32);
       },
       kMd},
      {"Claim_CertificateEmpty",
       [](Args& a) {
         // A good pointer with length 0: an empty certificate is an error and not simply left out
         // of the hash.
         return SdcpHashClaim(a.d(), 0, a.pub.data(), 65, a.pub.data(), 65, a.d(), a.d(), a.out.data(), 32);
       },
       kMd},
      {"Claim_DeviceKeyMissing",
       [](Args& a) { return SdcpHashClaim(a.d(), 9, nullptr, 65, a.pub.data(), 65, a.d(), a.d(), a.out.data(), 32); },
       kMd},
      {"Claim_DeviceKey64",
       [](Args& a) {
         // The device key is one byte short while the firmware key keeps its 65. The later row
         // swaps the two, so together they show that each length is tested.
         return SdcpHashClaim(a.d(), 9, a.pub.data(), 64, a.pub.data(), 65, a.d(), a.d(), a.out.data(), 32);
       },
       kMd},
      {"Claim_FirmwareKeyMissing",
       [](Args& a) { return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, nullptr, 65, a.d(), a.d(), a.out.data(), 32); },
       kMd},
      {"Claim_FirmwareKey64",
       [](Args& a) {
         return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, a.pub.data(), 64, a.d(), a.d(), a.out.data(), 32);
       },
       kMd},
      {"Claim_ClaimMissing",
       [](Args& a) {
         // The model signature still points at good data here, and the next row reverses that, so
         // neither pointer can stand in for the other.
         return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, a.pub.data(), 65, nullptr, a.d(), a.out.data(), 32);
       },
       kMd},
      {"Claim_ModelSignatureMissing",
       [](Args& a) {
         return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, a.pub.data(), 65, a.d(), nullptr, a.out.data(), 32);
       },
       kMd},
      {"Claim_OutputMissing",
       [](Args& a) { return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, a.pub.data(), 65, a.d(), a.d(), nullptr, 32); },
       kMd},
      {"Claim_Output31",
       [](Args& a) {
         // One byte less than the 32 given in the other claim rows; the call must refuse and not
         // write a shortened hash.
         return SdcpHashClaim(a.d(), 9, a.pub.data(), 65, a.pub.data(), 65, a.d(), a.d(), a.out.data(), 31);
       },
       kMd},
      // SdcpGenRand, SdcpKeyGen, SdcpHash
      {"GenRand_OutputMissing", [](Args&) { return SdcpGenRand(nullptr, 16); }, kMd},
      {"GenRand_CountZero", [](Args& a) { return SdcpGenRand(a.out.data(), 0); }, kMd},
      {"GenRand_Count1025",
       [](Args&) {
         // 1025 bytes do not fit in the 256 of `out`, so this row brings its own buffer, filled
         // with the same marker.
         ByteVector big(1025, kMarker);
         const int32_t result = SdcpGenRand(big.data(), big.size());
         // Untouched cannot see the local buffer, so the lambda compares it here. If a byte
         // changed it returns 1 in place of the code, which makes the comparison in the test fail.
         return big == ByteVector(1025, kMarker) ? result : 1;
       },
       SDCP_ERR_CTR_DRBG_REQUEST_TOO_BIG},
      {"KeyGen_OutputMissing", [](Args&) { return SdcpKeyGen(nullptr); }, kEcp},
      {"Hash_InputMissing", [](Args& a) { return SdcpHash(nullptr, 32, a.out.data()); }, kMd},
      {"Hash_OutputMissing", [](Args& a) { return SdcpHash(a.d(), 32, nullptr); }, kMd},
      // SdcpSign
      {"Sign_KeyMissing", [](Args& a) { return SdcpSign(nullptr, 32, a.d(), 32, a.out.data()); }, kMpi},
      {"Sign_Key31", [](Args& a) { return SdcpSign(a.priv.data(), 31, a.d(), 32, a.out.data()); }, kMpi},
      {"Sign_HashMissing", [](Args& a) { return SdcpSign(a.priv.data(), 32, nullptr, 32, a.out.data()); }, kMpi},
      {"Sign_SignatureMissing", [](Args& a) { return SdcpSign(a.priv.data(), 32, a.d(), 32, nullptr); }, kMpi},
      // SdcpVerify
      {"Verify_KeyMissing", [](Args& a) { return SdcpVerify(nullptr, 65, a.d(), 32, a.d()); }, kMpi},
      {"Verify_Key64", [](Args& a) { return SdcpVerify(a.pub.data(), 64, a.d(), 32, a.d()); }, kMpi},
      {"Verify_HashMissing", [](Args& a) { return SdcpVerify(a.pub.data(), 65, nullptr, 32, a.d()); }, kMpi},
      {"Verify_Hash31", [](Args& a) { return SdcpVerify(a.pub.data(), 65, a.d(), 31, a.d()); }, kMpi},
      {"Verify_SignatureMissing", [](Args& a) { return SdcpVerify(a.pub.data(), 65, a.d(), 32, nullptr); }, kMpi},
      // SdcpSecretAgreement
      {"Agree_PeerMissing", [](Args& a) { return SdcpSecretAgreement(nullptr, 65, a.priv.data(), 32, a.out.data()); },
       kEcp},
      {"Agree_Peer64", [](Args& a) { return SdcpSecretAgreement(a.pub.data(), 64, a.priv.data(), 32, a.out.data()); },
       kEcp},
      {"Agree_OwnMissing", [](Args& a) { return SdcpSecretAgreement(a.pub.data(), 65, nullptr, 32, a.out.data()); },
       kEcp},
      {"Agree_Own31", [](Args& a) { return SdcpSecretAgreement(a.pub.data(), 65, a.priv.data(), 31, a.out.data()); },
       kEcp},
      {"Agree_OutputMissing", [](Args& a) { return SdcpSecretAgreement(a.pub.data(), 65, a.priv.data(), 32, nullptr); },
       kEcp},
      // SdcpMakeFirmwareClaim
      {"FwClaim_ImageMissing",
       [](Args& a) { return SdcpMakeFirmwareClaim(a.priv.data(), 32, nullptr, 10, a.out.data(), a.out2.data()); }, kMd},
      {"FwClaim_ImageEmpty",
       [](Args& a) { return SdcpMakeFirmwareClaim(a.priv.data(), 32, a.d(), 0, a.out.data(), a.out2.data()); }, kMd},
      {"FwClaim_ClaimMissing",
       [](Args& a) { return SdcpMakeFirmwareClaim(a.priv.data(), 32, a.d(), 10, a.out.data(), nullptr); }, kMd},
      {"FwClaim_KeyPairMissing",
       [](Args& a) { return SdcpMakeFirmwareClaim(a.priv.data(), 32, a.d(), 10, nullptr, a.out2.data()); }, kEcp},
      {"FwClaim_DeviceKeyMissing",
       [](Args& a) { return SdcpMakeFirmwareClaim(nullptr, 32, a.d(), 10, a.out.data(), a.out2.data()); }, kMpi,
       Writes::Allowed},
      {"FwClaim_DeviceKey31",
       [](Args& a) { return SdcpMakeFirmwareClaim(a.priv.data(), 31, a.d(), 10, a.out.data(), a.out2.data()); }, kMpi,
       Writes::Allowed},
      // SdcpEncrypt
      {"Encrypt_KeysMissing",
       [](Args& a) {
         // In the encrypt rows `out` takes the IV, `out2` the ciphertext and `length` its size, so
         // Untouched watches all three. A buffer of 48 is above the 20 + 16 = 36 needed, so size
         // is not what fails here.
         return SdcpEncrypt(nullptr, &a.counter, a.d(), 20, a.out.data(), 16, a.out2.data(), 48, &a.length);
       },
       kCipher},
      {"Encrypt_CounterMissing",
       [](Args& a) { return SdcpEncrypt(&a.keys, nullptr, a.d(), 20, a.out.data(), 16, a.out2.data(), 48, &a.length); },
       kCipher},
      {"Encrypt_PlaintextMissing",
       [](Args& a) {
         return SdcpEncrypt(&a.keys, &a.counter, nullptr, 20, a.out.data(), 16, a.out2.data(), 48, &a.length);
       },
       kCipher},
      {"Encrypt_PlaintextEmpty",
       [](Args& a) {
         // Nothing to encrypt is an error, even though the pointer is good and the buffer is large
         // enough.
         return SdcpEncrypt(&a.keys, &a.counter, a.d(), 0, a.out.data(), 16, a.out2.data(), 48, &a.length);
       },
       kCipher},
      {"Encrypt_IvMissing",
       [](Args& a) { return SdcpEncrypt(&a.keys, &a.counter, a.d(), 20, nullptr, 16, a.out2.data(), 48, &a.length); },
       kCipher},
      {"Encrypt_Iv15",
       [](Args& a) {
         // The IV is an output here, so 15 means too little room for its 16 bytes, not a short
         // input.
         return SdcpEncrypt(&a.keys, &a.counter, a.d(), 20, a.out.data(), 15, a.out2.data(), 48, &a.length);
       },
       kCipher},
      {"Encrypt_CiphertextMissing",
       [](Args& a) { return SdcpEncrypt(&a.keys, &a.counter, a.d(), 20, a.out.data(), 16, nullptr, 48, &a.length); },
       kCipher},
      {"Encrypt_LengthOutputMissing",
       [](Args& a) {
         // The function has no other way to report the ciphertext size, so the pointer is required
         // even when the buffer is large enough.
         return SdcpEncrypt(&a.keys, &a.counter, a.d(), 20, a.out.data(), 16, a.out2.data(), 48, nullptr);
       },
       kCipher},
      {"Encrypt_BufferBelowPlaintextPlus16",
       [](Args& a) {
         // 20 bytes of plaintext need 20 + 16 = 36 bytes of buffer, and 35 is one short.
         const int32_t result =
             SdcpEncrypt(&a.keys, &a.counter, a.d(), 20, a.out.data(), 16, a.out2.data(), 35, &a.length);
         // This failure does write one output: `length` must receive the 36 bytes needed, so that
         // a caller can retry with a larger buffer.
         const bool onlySize = a.length == 36;
         // With the size noted, the marker goes back, so the later Untouched check still covers
         // `out` and `out2`. Without this line the row would fail there.
         a.length = kLengthMarker;
         // A wrong size turns into 1, so the row fails even when the error code was right.
         return onlySize ? result : 1;
       },
       SDCP_ERR_ECP_BUFFER_TOO_SMALL},
      // SdcpDecrypt
      {"Decrypt_KeysMissing",
       [](Args& a) { return SdcpDecrypt(nullptr, a.ciphertext.data(), 48, a.d(), 16, a.out.data(), &a.length); },
       kCipher},
      {"Decrypt_CiphertextMissing",
       [](Args& a) { return SdcpDecrypt(&a.keys, nullptr, 48, a.d(), 16, a.out.data(), &a.length); }, kCipher},
      {"Decrypt_CiphertextEmpty",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 0, a.d(), 16, a.out.data(), &a.length); },
       kCipher},
      {"Decrypt_IvMissing",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 48, nullptr, 16, a.out.data(), &a.length); },
       kCipher},
      {"Decrypt_Iv15",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 48, a.d(), 15, a.out.data(), &a.length); },
       kCipher},
      {"Decrypt_Iv17",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 48, a.d(), 17, a.out.data(), &a.length); },
       SDCP_ERR_CIPHER_FEATURE_UNAVAILABLE, Writes::Allowed},
      {"Decrypt_PlaintextMissing",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 48, a.d(), 16, nullptr, &a.length); }, kCipher},
      {"Decrypt_LengthOutputMissing",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 48, a.d(), 16, a.out.data(), nullptr); },
       kCipher},
      {"Decrypt_CiphertextNotWholeBlocks",
       [](Args& a) { return SdcpDecrypt(&a.keys, a.ciphertext.data(), 20, a.d(), 16, a.out.data(), &a.length); },
       SDCP_ERR_CIPHER_FULL_BLOCK_EXPECTED, Writes::Allowed},
  };
}

class ArgumentTests : public testing::TestWithParam<Row> {};

TEST_P(ArgumentTests, GiveTheirErrorAndWriteNothing) {
  // Built inside the test, so markers and inputs are fresh for each row.
  Args args;
  // EXPECT and not ASSERT, so a wrong code does not hide a stray write: the check below still
  // runs.
  EXPECT_EQ(GetParam().call(args), GetParam().expected);
  // Four rows skip this: the firmware claim with a missing or 31-byte device key, and decryption
  // with a 17-byte IV or with 20 bytes of ciphertext, which is not a multiple of 16. They fail
  // after the argument tests, when output may already have been written.
  if (GetParam().writes == Writes::Nothing) EXPECT_TRUE(args.Untouched()) << "an output was written";
}

// The last argument names each test after its row, for example
// Table/ArgumentTests.GiveTheirErrorAndWriteNothing/Kdf_Key31, so one row can be picked with a
// gtest filter. Without it the tests would carry only their index, which shifts when a row is
// inserted.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentTests, testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// C linkage makes the linker look for the plain C name. Without it this would declare a separate
// C++ function local to the unnamed namespace.
extern "C" int SdcpHeaderCompilesAsC(void);

// The build does part of the work here: the call must link against a function with C linkage
// before the returned 1 can be compared.
TEST(SdcpHeader, IsUsableFromC) { EXPECT_EQ(SdcpHeaderCompilesAsC(), 1); }

}  // namespace
