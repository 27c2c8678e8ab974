'use strict';
// Answer encodings as the API server writes them: JSON with "<", ">", "&", U+2028 and U+2029
// escaped and a final line break; custom resources with their keys sorted (they are generic
// maps on the server); YAML for clients that ask for application/yaml.

function goJson(value) {
  return JSON.stringify(value)
      .replace(/[<>&\u2028\u2029]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')) +
         '\n';
}

function sortedKeys(value) {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (value && typeof value === 'object') {
    const out = {};
    for (const k of Object.keys(value).sort()) out[k] = sortedKeys(value[k]);
    return out;
  }
  return value;
}

function yamlScalar(v) {
  if (v === null) return 'null';
  if (typeof v === 'string') {
    const plain = /^[A-Za-z_./][A-Za-z0-9_./ -]*$/.test(v) && !/ $/.test(v) &&
                  !['true', 'false', 'null', 'yes', 'no', 'on', 'off', 'y', 'n', '~']
                       .includes(v.toLowerCase());
    return plain ? v : JSON.stringify(v);
  }
  return String(v);
}

function yamlLines(value, indent) {
  const pad = ' '.repeat(indent);
  const out = [];
  if (Array.isArray(value)) {
    for (const item of value) {
      if (item && typeof item === 'object' && Object.keys(item).length) {
        const inner = yamlLines(item, indent + 2);
        out.push(pad + '- ' + inner[0].trimStart(), ...inner.slice(1));
      } else {
        out.push(pad + '- ' + yamlInline(item));
      }
    }
    return out;
  }
  for (const [k, v] of Object.entries(value)) {
    const key = yamlScalar(k);
    if (v && typeof v === 'object' && Object.keys(v).length) {
      out.push(`${pad}${key}:`, ...yamlLines(v, Array.isArray(v) ? indent : indent + 2));
    } else {
      out.push(`${pad}${key}: ${yamlInline(v)}`);
    }
  }
  return out;
}

function yamlInline(v) {
  if (Array.isArray(v)) return '[]';
  if (v && typeof v === 'object') return '{}';
  return yamlScalar(v);
}

function toYaml(value) {
  return yamlLines(value, 0).join('\n') + '\n';
}

module.exports = {goJson, sortedKeys, toYaml};
