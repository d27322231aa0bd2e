// The extension's side of the conversation with Corvalen, through the native
// messaging host. Requests are sealed with the association key
// (crypto_secretbox, from tweetnacl) and carry the connection's challenge and
// a growing counter; answers must carry the same counter.
import nacl from 'tweetnacl';

export const HOST_NAME = 'org.tamberly.corvalen';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function toBase64(bytes) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

export function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let k = 0; k < binary.length; ++k) bytes[k] = binary.charCodeAt(k);
  return bytes;
}

// The six digits both sides show while associating.
export function associationCode(extensionKey, programKey) {
  const both = new Uint8Array(64);
  both.set(extensionKey, 0);
  both.set(programKey, 32);
  const digest = nacl.hash(both);
  const value = ((digest[0] << 24) >>> 0) + (digest[1] << 16) + (digest[2] << 8) + digest[3];
  return String(value % 1000000).padStart(6, '0');
}

export function seal(body, key) {
  const nonce = nacl.randomBytes(nacl.secretbox.nonceLength);
  const box = nacl.secretbox(encoder.encode(JSON.stringify(body)), nonce, key);
  return { nonce: toBase64(nonce), box: toBase64(box) };
}

export function open(message, key) {
  const inner = nacl.secretbox.open(fromBase64(message.box), fromBase64(message.nonce), key);
  if (!inner) return null;
  return JSON.parse(decoder.decode(inner));
}

export function newKeyPair() {
  return nacl.box.keyPair();
}

// The association the program sealed to our one-time key pair.
export function openAssociation(message, programKey, keyPair) {
  const inner = nacl.box.open(fromBase64(message.box), fromBase64(message.nonce), programKey, keyPair.secretKey);
  if (!inner) return null;
  const made = JSON.parse(decoder.decode(inner));
  return { id: made.id, key: made.key };
}
