import { describe, expect, it } from 'vitest';
import { smartPoseCountText, smartPoseListMarkup } from './smart-pose-panel-markup';

describe('smart-pose panel texts', () => {
  it.each([
    [1, 'Knight: 1 built-in pose'],
    [3, 'Knight: 3 built-in poses'],
  ])('counts %s pose(s)', (count, text) => {
    expect(smartPoseCountText('Knight', count)).toBe(text);
  });

  it('lists one row per pose, marks the selected one and escapes names', () => {
    const markup = smartPoseListMarkup(
      [
        { id: 4, name: 'Wave', bones: [{}, null, 'Head'] },
        { id: 7, name: 'Sit <&> "x"', bones: [{}] },
      ],
      7,
    );
    expect(markup).toBe(
      '<div class="customer-smart-pose-row"><button type="button" class="customer-smart-pose-button" data-customer-smart-pose-id="4">Wave</button><span class="small">3 bones</span></div>' +
        '<div class="customer-smart-pose-row"><button type="button" class="customer-smart-pose-button active" data-customer-smart-pose-id="7">Sit &lt;&amp;&gt; &quot;x&quot;</button><span class="small">1 bones</span></div>',
    );
  });
});
