// Reference signer for the signing tests: reads one JSON request description
// from the first argument and prints the Authorization value that the
// independent @smithy/signature-v4 implementation computes for it.
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";

const input = JSON.parse(process.argv[2]);
const signer = new SignatureV4({
  credentials: { accessKeyId: input.accessKeyId, secretAccessKey: input.secretAccessKey },
  region: input.region,
  service: input.service,
  sha256: Sha256,
  uriEscapePath: false,
  applyChecksum: false,
});
const request = {
  method: input.method,
  protocol: "https:",
  hostname: input.host,
  path: input.path,
  headers: input.headers,
  body: Buffer.from(input.bodyBase64, "base64"),
};
const signed = await signer.sign(request, { signingDate: new Date(input.date) });
process.stdout.write(signed.headers.authorization ?? signed.headers.Authorization);
