// Signature-checking front for the loopback protocol peers. s3rver and
// dynalite accept any well-formed Signature Version 4 header without checking
// the signature, so this gate recomputes every signature with the
// independent @smithy/signature-v4 implementation and answers 403 on a
// mismatch; good requests are forwarded unchanged to the peer behind it.
// Usage: node sigv4gate.mjs <listenPort> <targetPort> <s3|dynamodb> <key:secret>...
import http from "node:http";
import { createHash } from "node:crypto";
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";

const [listenPort, targetPort, service, ...pairs] = process.argv.slice(2);
const secrets = new Map(pairs.map((p) => p.split(":")));

function reject(res, code, message) {
  if (service === "s3") {
    res.writeHead(403, { "content-type": "application/xml" });
    res.end(`<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code>` +
            `<Message>${message}</Message></Error>`);
  } else {
    res.writeHead(403, { "content-type": "application/x-amz-json-1.0" });
    res.end(JSON.stringify({ __type: `com.amazon.coral.service#${code}`, message }));
  }
}

async function verify(req, body) {
  const auth = req.headers["authorization"] || "";
  const m = new RegExp(
    "^AWS4-HMAC-SHA256 Credential=([^/]+)/(\\d{8})/([^/]+)/([^/]+)/aws4_request, " +
    "SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$").exec(auth);
  if (!m) return ["IncompleteSignature", "Authorization header not in the expected form"];
  const [, keyId, , region, scopeService, signedHeaders, signature] = m;
  if (scopeService !== service) return ["InvalidSignatureException", "wrong service in scope"];
  const secret = secrets.get(keyId);
  if (secret === undefined) return ["InvalidAccessKeyId", "unknown access key id"];
  const payloadHash = createHash("sha256").update(body).digest("hex");
  const sentHash = req.headers["x-amz-content-sha256"];
  if (sentHash !== undefined && sentHash !== payloadHash)
    return ["XAmzContentSHA256Mismatch", "payload hash does not match the body"];
  const headers = {};
  for (const name of signedHeaders.split(";")) headers[name] = req.headers[name] ?? "";
  const date = headers["x-amz-date"] || req.headers["x-amz-date"] || "";
  const iso = date.replace(/^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/, "$1-$2-$3T$4:$5:$6Z");
  const signer = new SignatureV4({
    credentials: { accessKeyId: keyId, secretAccessKey: secret },
    region, service, sha256: Sha256, uriEscapePath: false, applyChecksum: false,
  });
  const [path, query = ""] = req.url.split("?");
  const signed = await signer.sign(
    { method: req.method, protocol: "http:", hostname: "127.0.0.1", path, headers, body,
      query: Object.fromEntries(new URLSearchParams(query)) },
    { signingDate: new Date(iso) });
  const expected = /Signature=([0-9a-f]{64})/.exec(signed.headers.authorization)[1];
  if (expected !== signature)
    return [service === "s3" ? "SignatureDoesNotMatch" : "InvalidSignatureException",
            "The request signature we calculated does not match the signature you provided."];
  return null;
}

// Clients of the tests are killed mid-request on purpose (crash tests): a
// broken connection must end that exchange, never the gate.
process.on("uncaughtException", (e) => console.error("sigv4 gate:", e.message));

http.createServer((req, res) => {
  const chunks = [];
  req.on("error", () => {});
  res.on("error", () => {});
  req.on("data", (c) => chunks.push(c));
  req.on("end", async () => {
    const body = Buffer.concat(chunks);
    let problem;
    try {
      problem = await verify(req, body);
    } catch (e) {
      problem = ["InternalError", String(e)];
    }
    if (problem) return reject(res, problem[0], problem[1]);
    const upstream = http.request(
      { host: "127.0.0.1", port: targetPort, method: req.method, path: req.url,
        headers: req.headers },
      (answer) => {
        answer.on("error", () => res.destroy());
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      });
    upstream.on("error", () => {
      if (res.headersSent) return res.destroy();
      res.writeHead(502);
      res.end();
    });
    upstream.end(body);
  });
}).listen(Number(listenPort), "127.0.0.1", () => {
  console.log(`sigv4 gate for ${service} listening on 127.0.0.1:${listenPort}`);
});
