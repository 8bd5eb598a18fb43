<?xml version="1.0" ?>
<PresetXMLTree version="1">
    <PluginVendor>Quendrasyn</PluginVendor>
    <PluginName>SomethingElse</PluginName>
    <PluginVersion>2.2.5</PluginVersion>
    <Preset name="Other">
        <Parameter>
            <Param name="dEQ Threshold" val="-12.500000" />
            <Param name="dEQ Slope" val="3.000000" />
            <Param name="Gain 3" val="6.250000" />
            <Param name="Freq 3" val="1234.500000" />
            <Param name="Type 3" val="4.000000" />
            <Param name="Current filter nr" val="2.000000" />
            <Param name="Custom Threshold Toggle" val="1.000000" />
            <Param name="GUI Scale" val="5.000000" />
        </Parameter>
    </Preset>
</PresetXMLTree>
