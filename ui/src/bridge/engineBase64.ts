// Test set-up: the engine's Base64 conversions of byte arrays, which the bridge uses for file bytes
// on the call channel. WebKit has them; the Node that runs the tests does not yet.
if (typeof Uint8Array.prototype.toBase64 !== 'function') {
  Uint8Array.prototype.toBase64 = function (this: Uint8Array) {
    return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString('base64');
  };
  Uint8Array.fromBase64 = (text: string) => new Uint8Array(Buffer.from(text, 'base64'));
}
