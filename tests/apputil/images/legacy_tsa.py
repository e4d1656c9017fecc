# Signs with a time stamp of the older kind, a counter-signature, from a throw-away time-stamp
# service on the loopback interface that signs with the test authority's key (openssl cms).
#   legacy_tsa.py TSA_CERT TSA_KEY COMMAND...     (@TSA_URL@ in COMMAND becomes the service address)
import base64, http.server, subprocess, sys, tempfile, threading, os

def der_element(data, pos):
    tag = data[pos]; n = data[pos + 1]; at = pos + 2
    if n & 0x80:
        k = n & 0x7F; n = int.from_bytes(data[at:at + k], 'big'); at += k
    return tag, at, n

def signature_octets(request):
    # TimeStampRequest ::= SEQUENCE { type OID, SEQUENCE { contentType OID, [0] { OCTET STRING } } }
    tag, at, n = der_element(request, 0)
    tag, oid_at, oid_n = der_element(request, at)
    tag, blob_at, blob_n = der_element(request, oid_at + oid_n)
    tag, ct_at, ct_n = der_element(request, blob_at)
    tag, ctx_at, ctx_n = der_element(request, ct_at + ct_n)
    tag, oct_at, oct_n = der_element(request, ctx_at)
    return request[oct_at:oct_at + oct_n]

tsa_cert, tsa_key = sys.argv[1], sys.argv[2]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        octets = signature_octets(base64.b64decode(body))
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(octets); name = f.name
        signed = subprocess.run(['openssl', 'cms', '-sign', '-binary', '-nodetach', '-nosmimecap', '-outform', 'DER',
                                 '-md', 'sha256', '-signer', tsa_cert, '-inkey', tsa_key, '-in', name],
                                check=True, capture_output=True).stdout
        os.unlink(name)
        reply = base64.b64encode(signed)
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = 'http://127.0.0.1:%d/' % server.server_address[1]
cmd = [a.replace('@TSA_URL@', url) for a in sys.argv[3:]]
result = subprocess.run(cmd, capture_output=True, text=True)
server.shutdown()
if result.returncode != 0:
    sys.stderr.write(result.stdout + result.stderr); sys.exit(1)
