import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { classifyModelFileName } from './model-formats';
import { allowedModelHosts, loadingProgressText, readModelLink } from './model-link';

const page = 'https://www.quillmoor3d.com/poser/index.html';

describe('classifyModelFileName', () => {
  it.each([
    ['Hero.GLB', 'gltf'],
    ['scene.gltf', 'gltf'],
    ['Walk.Fbx', 'fbx'],
    ['figure.QM3D', 'qm3d'],
    ['hero.obj', null],
    ['archive.glb.zip', null],
    ['glb', null],
  ])('%s goes to %s', (name, format) => {
    expect(classifyModelFileName(name)).toBe(format);
  });
});

describe('readModelLink', () => {
  it.each([[''], ['?other=1'], ['?model=']])('finds no link in %j', (search) => {
    expect(readModelLink(search, page)).toEqual({ kind: 'none' });
  });

  it('reads the first parameter, relative to the page, with the last path segment decoded', () => {
    const link = readModelLink('?model=models/Robot%20One.QM3D&model=other.glb', page);
    expect(link).toMatchObject({ kind: 'load', fileName: 'Robot One.QM3D', format: 'qm3d' });
    expect(link.kind === 'load' && link.url.href).toBe('https://www.quillmoor3d.com/poser/models/Robot%20One.QM3D');
  });

  it.each([
    ['https://models.quillmoor3d.com/a/', 'model.glb', 'gltf'],
    ['https://models.quillmoor3d.com/a/knight.FBX?v=2#top', 'knight.FBX', 'fbx'],
    ['https://models.quillmoor3d.com/a/figure.obj?name=x.qm3d', 'figure.obj', 'gltf'],
    ['http://MODELS.Quillmoor3D.com:8080/walk.glb', 'walk.glb', 'gltf'],
  ])('reads %s as %s for the %s reader (path only; scheme and port do not count)', (address, fileName, format) => {
    expect(readModelLink(`?model=${encodeURIComponent(address)}`, page)).toMatchObject({ kind: 'load', fileName, format });
  });

  it('refuses a host outside the allow-list', () => {
    expect(readModelLink('?model=https://evil.example/quillmoor3d.com/a.glb', page)).toEqual({ kind: 'refused' });
    expect(readModelLink('?model=https://quillmoor3d.com.evil.example/a.glb', page)).toEqual({ kind: 'refused' });
  });

  it('calls an address that does not resolve, or a segment that does not decode, invalid', () => {
    expect(readModelLink('?model=' + encodeURIComponent('http://[bad/a.glb'), page).kind).toBe('invalid');
    expect(readModelLink('?model=models/%E0%A4%A.glb', page).kind).toBe('invalid');
  });
});

describe('loadingProgressText', () => {
  it('shows the rounded percentage only when the total is known', () => {
    expect(loadingProgressText('Knight.glb', 1, 3)).toBe('Loading: Knight.glb 33%');
    expect(loadingProgressText('Knight.glb', 5, 0)).toBeNull();
  });
});

describe("the page's content security policy", () => {
  const html = readFileSync(new URL('../index.html', import.meta.url), 'utf8');
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html)?.[1] ?? '';
  const directives = new Map(policy.split(';').map((part) => {
    const [name, ...sources] = part.trim().split(/\s+/);
    return [name!, sources] as const;
  }));
  const linkHosts = allowedModelHosts.hostNames.flatMap((host) => [`http://${host}:*`, `https://${host}:*`]);

  it.each([
    ['connect-src', ["'self'", 'data:', 'blob:']],
    ['img-src', ["'self'", 'data:', 'blob:']],
    ['media-src', ["'self'", 'data:', 'blob:']],
    ['font-src', ["'self'", 'data:']],
  ])('lets %s reach the page itself, embedded data and the model-link hosts only', (name, own) => {
    expect(directives.get(name)).toEqual([...own, ...linkHosts]);
  });

  it('stands in the head before anything that loads', () => {
    expect(html.indexOf('http-equiv="Content-Security-Policy"')).toBeLessThan(html.indexOf('<script'));
    expect(html.indexOf('http-equiv="Content-Security-Policy"')).toBeLessThan(html.indexOf('<style'));
  });
});
