// node validate.js FILE...: runs the Khronos glTF validator on each file (pictures and buffers
// beside a .gltf are read from its folder) and prints one JSON line per file with the counts
// of the report; exits 1 when any file has an error, 2 on a usage error.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function check(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
          if (err) reject(err.toString());
          else resolve(new Uint8Array(data));
        });
      }),
  });
  const issues = report.issues;
  console.log(JSON.stringify({
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    messages: issues.messages.filter((m) => m.severity === 0).map((m) => m.code + ' ' + m.pointer + ' ' + m.message),
    info: report.info,
  }));
  return issues.numErrors === 0;
}

(async () => {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node validate.js FILE...');
    process.exit(2);
  }
  let ok = true;
  for (const file of files) {
    try {
      if (!(await check(file))) ok = false;
    } catch (error) {
      console.error(file + ': ' + error);
      ok = false;
    }
  }
  process.exit(ok ? 0 : 1);
})();
