// Reference signer for the signing tests: reads one JSON request description
// from the first argument and prints the Authorization value that the
// independent @smithy/signature-v4 implementation computes for it.
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";

const spec = JSON.parse(process.argv[2]);
const signer = new SignatureV4({
  credentials: { accessKeyId: spec.accessKeyId, secretAccessKey: spec.secretAccessKey },
  region: spec.region,
  service: spec.service,
  sha256: Sha256,
  uriEscapePath: false,
  applyChecksum: false,
});
const request = {
  method: spec.method,
  protocol: "https:",
  hostname: spec.host,
  path: spec.path,
  headers: spec.headers,
  body: Buffer.from(spec.bodyBase64, "base64"),
};
const signed = await signer.sign(request, { signingDate: new Date(spec.date) });
process.stdout.write(signed.headers.authorization ?? signed.headers.Authorization);
