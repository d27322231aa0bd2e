// Builds the extension for each browser into dist/<browser>/, ready to load
// unpacked: the scripts bundled with their one library (tweetnacl), and the
// manifest with each browser's own keys.
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// The public half of the key that gives the extension its fixed id in
// Chromium and Google Chrome; the native host's manifest names that id.
const chromiumKey = 'MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAlf6fPlG8/fZ1oGXwHCXLqJ0kuQpTcsNrw0kskLBKISPpwPZYeiPOIMD17exleKcgF1OTlqM2bo+fkYHLgOdPLHxoUTGwCsQwmC0R6ho9WOJedN7Omm/39wd46x/c0PbrB35j77CVeo+V1U+FSchyj+w5sNQZOSmQ5wb53ibOprsei3xz3uCiAsUNaOPuEk9CEhb43fmVlcxag1bX8hvUf/7SsVgbo6IPd7ZazjxytP41NyjIwrYpZ68TRnbo5bYW3Wx0qhf8B4/AJMxhUzkuo0swlJCNb0amJTOagF2g8ZZv6Fs6RPKb6xmymHDx9xwVo1AfBs+LNHNL7hKCV9aa6wIDAQAB';
const firefoxId = 'corvalen@tamberly.org';

const base = JSON.parse(fs.readFileSync(path.join(here, 'src/manifest.json'), 'utf8'));
for (const browser of ['chromium', 'firefox']) {
  const out = path.join(here, 'dist', browser);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  await esbuild.build({
    absWorkingDir: here,
    entryPoints: { background: 'src/background.js', content: 'src/content.js', popup: 'src/popup.js' },
    bundle: true,
    format: 'iife',
    target: ['chrome120', 'firefox128'],
    outdir: out,
    legalComments: 'none',
    logLevel: 'warning',
  });
  fs.copyFileSync(path.join(here, 'static/popup.html'), path.join(out, 'popup.html'));
  const manifest = structuredClone(base);
  if (browser === 'chromium') {
    manifest.key = chromiumKey;
    manifest.background = { service_worker: 'background.js' };
  } else {
    manifest.background = { scripts: ['background.js'] };
    manifest.browser_specific_settings = { gecko: { id: firefoxId, strict_min_version: '128.0' } };
  }
  fs.writeFileSync(path.join(out, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');
}
